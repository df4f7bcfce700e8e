qor_add_bench(lightwave LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveBenchmark.cpp)
