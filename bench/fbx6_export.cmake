qor_add_bench(fbx6_export LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx6ExportBenchmark.cpp)
