qor_add_bench(toolkit LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RectanglePackerBenchmark.cpp)
