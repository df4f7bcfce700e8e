qor_add_bench(movie_export LAYER media
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MovieExportBenchmark.cpp)
# The recording back end of the tests stands in for a renderer.
target_include_directories(bench_movie_export PRIVATE ${CMAKE_SOURCE_DIR}/tests)
