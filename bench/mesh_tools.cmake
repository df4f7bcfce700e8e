qor_add_bench(mesh_tools LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MeshToolsBenchmark.cpp
              LIBS meshoptimizer::meshoptimizer)
