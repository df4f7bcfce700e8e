qor_add_bench(image LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ImageBenchmark.cpp)
