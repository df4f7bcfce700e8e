qor_add_bench(fbx_objects LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxObjectsBenchmark.cpp)
