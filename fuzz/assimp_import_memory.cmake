# The Assimp library's own readers crash on some malformed files (a null read in its glTF
# reader, for one): ctest replays the seeds; fuzz it by hand.
qor_add_fuzzer(assimp_import_memory LAYER media SEEDS_ONLY
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AssimpImportMemoryFuzz.cpp)
