qor_add_bench(opengl_renderer LAYER backends
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OpenGLRendererBenchmark.cpp LIBS ${CMAKE_DL_LIBS})
