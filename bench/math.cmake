qor_add_bench(math LAYER math SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MathBenchmark.cpp)
