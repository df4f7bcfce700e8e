qor_add_fuzzer(lightwave_envelope LAYER media
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveEnvelopeFuzz.cpp)
