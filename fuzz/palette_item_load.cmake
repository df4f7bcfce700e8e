qor_add_fuzzer(palette_item_load LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PaletteItemLoadFuzz.cpp)
