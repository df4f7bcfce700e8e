qor_add_fuzzer(byte_reader LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ByteReaderFuzz.cpp)
