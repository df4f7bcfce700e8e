qor_add_fuzzer(fbx5_rewrite LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx5RewriteFuzz.cpp)
