qor_add_fuzzer(drop_list LAYER platform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DropListFuzz.cpp)
