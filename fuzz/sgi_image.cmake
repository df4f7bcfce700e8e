qor_add_fuzzer(sgi_image LAYER platform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SgiImageFuzz.cpp)
