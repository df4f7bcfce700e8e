qor_add_bench(drag_drop LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DragDropBenchmark.cpp
              LIBS qor::x11 qor::sdl2)
