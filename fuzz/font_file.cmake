qor_add_fuzzer(font_file LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FontFileFuzz.cpp)
