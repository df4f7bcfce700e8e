qor_add_fuzzer(scene_import_memory LAYER media
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SceneImportMemoryFuzz.cpp)
