qor_add_bench(fbx6_import LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx6ImportBenchmark.cpp
              LIBS assimp::assimp)
