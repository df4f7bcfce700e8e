qor_add_bench(fbx7_import LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx7ImportBenchmark.cpp
              LIBS assimp::assimp)
