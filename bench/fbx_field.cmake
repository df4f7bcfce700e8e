qor_add_bench(fbx_field LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxFieldBenchmark.cpp LIBS ZLIB::ZLIB)
