qor_add_fuzzer(fbx_adapter LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxAdapterFuzz.cpp)
