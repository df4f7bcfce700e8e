qor_add_bench(fbx_adapter LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxAdapterBenchmark.cpp)
