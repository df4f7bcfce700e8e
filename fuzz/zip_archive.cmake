qor_add_fuzzer(zip_archive LAYER object SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ZipArchiveFuzz.cpp)
