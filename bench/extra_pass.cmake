qor_add_bench(extra_pass LAYER backends SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ExtraPassBenchmark.cpp)
