qor_add_bench(export_formats LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ExportFormatsBenchmark.cpp)
