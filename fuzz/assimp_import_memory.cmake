qor_add_fuzzer(assimp_import_memory LAYER media
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AssimpImportMemoryFuzz.cpp)
