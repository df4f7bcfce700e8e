qor_add_bench(stream LAYER object SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StreamBenchmark.cpp)
