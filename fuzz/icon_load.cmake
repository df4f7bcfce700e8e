qor_add_fuzzer(icon_load LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/IconLoadFuzz.cpp)
