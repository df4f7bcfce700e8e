qor_add_fuzzer(fbx_geometry_content LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxGeometryContentFuzz.cpp)
