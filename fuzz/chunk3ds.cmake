qor_add_fuzzer(chunk3ds LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Chunk3dsFuzz.cpp)
