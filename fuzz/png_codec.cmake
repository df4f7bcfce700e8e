qor_add_fuzzer(png_codec LAYER platform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PngCodecFuzz.cpp)
