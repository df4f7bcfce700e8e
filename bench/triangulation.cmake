qor_add_bench(triangulation LAYER numerics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TriangulationBenchmark.cpp)
