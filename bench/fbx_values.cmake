qor_add_bench(fbx_values LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxValuesBenchmark.cpp)
