qor_add_bench(subdivision LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SubdivisionBenchmark.cpp
              LIBS qor::osd)
