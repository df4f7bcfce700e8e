qor_add_bench(drag_drop LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DragDropBenchmark.cpp
              LIBS qor::x11 qor::sdl2)
# The XDND drag source of the window tests.
target_include_directories(bench_drag_drop PRIVATE ${CMAKE_SOURCE_DIR}/tests)
