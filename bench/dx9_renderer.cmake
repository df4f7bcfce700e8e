qor_add_bench(dx9_renderer LAYER backends
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Dx9RendererBenchmark.cpp)
