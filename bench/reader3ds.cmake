qor_add_bench(reader3ds LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Reader3dsBenchmark.cpp
              LIBS assimp::assimp)
