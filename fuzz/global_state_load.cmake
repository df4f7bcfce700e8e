qor_add_fuzzer(global_state_load LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GlobalStateLoadFuzz.cpp)
