qor_add_bench(menu LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MenuBenchmark.cpp
              LIBS qor::imgui qor::sdl2)
