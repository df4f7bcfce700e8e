qor_add_bench(import3ds LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Import3dsBenchmark.cpp)
