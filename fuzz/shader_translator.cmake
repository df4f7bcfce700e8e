qor_add_fuzzer(shader_translator LAYER d3d9device
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShaderTranslatorFuzz.cpp)
