qor_add_bench(script LAYER math SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ScriptBenchmark.cpp)
