qor_add_bench(collada_export LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ColladaExportBenchmark.cpp)
