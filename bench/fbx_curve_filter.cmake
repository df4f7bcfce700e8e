qor_add_bench(fbx_curve_filter LAYER fbx
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxCurveFilterBenchmark.cpp)
