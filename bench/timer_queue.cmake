qor_add_bench(timer_queue LAYER toolkit
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TimerQueueBenchmark.cpp LIBS qor::sdl2)
