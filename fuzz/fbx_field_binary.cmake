qor_add_fuzzer(fbx_field_binary LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxFieldBinaryFuzz.cpp)
