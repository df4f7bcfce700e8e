qor_add_bench(import_corpus LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ImportCorpusBenchmark.cpp)
