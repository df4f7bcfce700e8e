qor_add_bench(text_layout LAYER toolkit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TextLayoutBenchmark.cpp
              LIBS qor::imgui)
