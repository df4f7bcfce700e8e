qor_add_fuzzer(obj_reader LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ObjReaderFuzz.cpp)
