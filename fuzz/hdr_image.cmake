qor_add_fuzzer(hdr_image LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HdrImageFuzz.cpp)
