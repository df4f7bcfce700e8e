qor_add_fuzzer(lightwave_import LAYER media
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveImportFuzz.cpp)
