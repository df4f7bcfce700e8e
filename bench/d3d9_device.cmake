qor_add_bench(d3d9_device LAYER backends
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/D3D9DeviceBenchmark.cpp
              LIBS qor::opengl ${CMAKE_DL_LIBS})
