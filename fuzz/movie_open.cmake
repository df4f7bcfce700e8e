qor_add_fuzzer(movie_open LAYER platform SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MovieOpenFuzz.cpp)
