qor_add_bench(obj_import LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ObjImportBenchmark.cpp)
