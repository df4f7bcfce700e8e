qor_add_bench(collada_import LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ColladaImportBenchmark.cpp)
