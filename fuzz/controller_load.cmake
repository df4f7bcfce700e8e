qor_add_fuzzer(controller_load LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ControllerLoadFuzz.cpp)
