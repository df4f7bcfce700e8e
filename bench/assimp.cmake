qor_add_bench(assimp LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AssimpBenchmark.cpp)
