qor_add_bench(timer_queue LAYER toolkit
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TimerQueueBenchmark.cpp LIBS qor::sdl2)
# The window system in memory of the tests.
target_include_directories(bench_timer_queue PRIVATE ${CMAKE_SOURCE_DIR}/tests)
