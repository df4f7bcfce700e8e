qor_add_fuzzer(fbx_curve_node LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxCurveNodeFuzz.cpp)
