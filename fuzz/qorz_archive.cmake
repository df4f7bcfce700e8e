qor_add_fuzzer(qorz_archive LAYER object SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/QorzArchiveFuzz.cpp)
