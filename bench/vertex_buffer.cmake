qor_add_bench(vertex_buffer LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/VertexBufferBenchmark.cpp)
