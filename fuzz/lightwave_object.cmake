qor_add_fuzzer(lightwave_object LAYER media
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveObjectFuzz.cpp)
