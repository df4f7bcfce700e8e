qor_add_fuzzer(fbx_file_probe LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxFileProbeFuzz.cpp)
