qor_add_fuzzer(fbx_curve LAYER fbx
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxCurveFuzz.cpp)
