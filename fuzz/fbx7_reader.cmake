qor_add_fuzzer(fbx7_reader LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx7ReaderFuzz.cpp)
