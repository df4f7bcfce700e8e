qor_add_fuzzer(dxf_reader LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DxfReaderFuzz.cpp)
