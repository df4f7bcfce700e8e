qor_add_fuzzer(plain_obj_reader LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PlainObjReaderFuzz.cpp)
