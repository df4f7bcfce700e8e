qor_add_fuzzer(scene_load LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SceneLoadFuzz.cpp)
