qor_add_fuzzer(fbx_shader_includes LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxShaderIncludesFuzz.cpp)
