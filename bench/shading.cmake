qor_add_bench(shading LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShadingBenchmark.cpp
              LIBS qor::opengl)
# The recording back end and the Mesa context of the tests.
target_include_directories(bench_shading PRIVATE ${CMAKE_SOURCE_DIR}/tests)
