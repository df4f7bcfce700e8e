qor_add_bench(numerics LAYER numerics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/NumericsBenchmark.cpp)
