qor_add_fuzzer(fbx_protected_file LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxProtectedFileFuzz.cpp)
