qor_add_fuzzer(text_layout LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TextLayoutFuzz.cpp)
