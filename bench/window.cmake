qor_add_bench(window LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WindowBenchmark.cpp)
