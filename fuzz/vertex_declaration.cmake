qor_add_fuzzer(vertex_declaration LAYER d3d9device
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/VertexDeclarationFuzz.cpp)
