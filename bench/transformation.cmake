qor_add_bench(transformation LAYER math SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TransformationBenchmark.cpp)
