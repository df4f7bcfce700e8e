qor_add_bench(fbx_surface LAYER fbx
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxSurfaceEvaluatorBenchmark.cpp)
