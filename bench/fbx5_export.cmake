qor_add_bench(fbx5_export LAYER fbx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fbx5ExportBenchmark.cpp
              LIBS qor::assimp)
