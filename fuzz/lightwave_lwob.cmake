qor_add_fuzzer(lightwave_lwob LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveLwobFuzz.cpp)
