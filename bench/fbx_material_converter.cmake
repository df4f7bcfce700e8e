qor_add_bench(fbx_material_converter LAYER fbx
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FbxMaterialConverterBenchmark.cpp)
