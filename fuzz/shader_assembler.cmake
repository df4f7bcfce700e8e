qor_add_fuzzer(shader_assembler LAYER d3d9device
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShaderAssemblerFuzz.cpp)
