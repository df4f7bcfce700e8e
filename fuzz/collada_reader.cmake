qor_add_fuzzer(collada_reader LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ColladaReaderFuzz.cpp)
