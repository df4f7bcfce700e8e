qor_add_fuzzer(lightwave_scene LAYER media
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveSceneFuzz.cpp)
