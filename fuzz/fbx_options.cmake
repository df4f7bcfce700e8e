qor_add_fuzzer(fbx_options LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxOptionsFuzz.cpp)
