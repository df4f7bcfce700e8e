qor_add_fuzzer(fbx5_reader LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx5ReaderFuzz.cpp)
