qor_add_fuzzer(palette_view_load LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PaletteViewLoadFuzz.cpp)
