qor_add_fuzzer(image_import_memory LAYER media
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ImageImportMemoryFuzz.cpp)
