qor_add_bench(media LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MediaBenchmark.cpp)
