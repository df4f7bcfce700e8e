qor_add_fuzzer(uncompress LAYER system SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/UncompressFuzz.cpp)
