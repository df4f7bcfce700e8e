qor_add_bench(fbx5_import LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx5ImportBenchmark.cpp)
