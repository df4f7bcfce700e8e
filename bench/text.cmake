qor_add_bench(text LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TextBenchmark.cpp)
# The recording back end and its texture font, from the tests.
target_include_directories(bench_text PRIVATE ${CMAKE_SOURCE_DIR}/tests)
