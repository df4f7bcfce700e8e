qor_add_bench(dx9_state_cache LAYER backends
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Dx9StateCacheBenchmark.cpp)
