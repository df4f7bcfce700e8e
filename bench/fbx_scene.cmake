qor_add_bench(fbx_scene LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxSceneBenchmark.cpp)
