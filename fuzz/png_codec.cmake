qor_add_fuzzer(png_codec LAYER platform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PngCodecFuzz.cpp)
target_include_directories(fuzz_png_codec PRIVATE ${CMAKE_SOURCE_DIR}/tests)
