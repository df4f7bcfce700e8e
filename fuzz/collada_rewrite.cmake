qor_add_fuzzer(collada_rewrite LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ColladaRewriteFuzz.cpp)
