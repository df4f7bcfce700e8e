qor_add_fuzzer(image_load LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ImageLoadFuzz.cpp)
