qor_add_fuzzer(fbx_field_ascii LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxFieldAsciiFuzz.cpp)
