qor_add_bench(dx9_state_cache LAYER backends
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Dx9StateCacheBenchmark.cpp
                      ${CMAKE_SOURCE_DIR}/tests/support/Dx9TraceDevice.cpp)
target_include_directories(bench_dx9_state_cache PRIVATE ${CMAKE_SOURCE_DIR}/tests)
