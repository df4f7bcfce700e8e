qor_add_bench(fbx_triangulation LAYER fbx
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxTriangulationBenchmark.cpp
              LIBS assimp::assimp)
