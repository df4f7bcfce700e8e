qor_add_fuzzer(fbx6_reader LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx6ReaderFuzz.cpp)
