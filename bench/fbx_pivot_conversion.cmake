qor_add_bench(fbx_pivot_conversion LAYER fbx
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxPivotConversionBenchmark.cpp)
