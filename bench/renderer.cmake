qor_add_bench(renderer LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RendererBenchmark.cpp)
# The recording back end of the tests.
target_include_directories(bench_renderer PRIVATE ${CMAKE_SOURCE_DIR}/tests)
