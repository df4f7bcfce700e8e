qor_add_fuzzer(effect_load LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EffectLoadFuzz.cpp)
