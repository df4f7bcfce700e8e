qor_add_bench(system LAYER system SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SystemBenchmark.cpp
              LIBS ZLIB::ZLIB)
