qor_add_fuzzer(navigator_walk LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/NavigatorWalkFuzz.cpp)
