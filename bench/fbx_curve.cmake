qor_add_bench(fbx_curve LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxCurveBenchmark.cpp)
