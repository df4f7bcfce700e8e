qor_add_bench(image_io LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ImageIOBenchmark.cpp)
