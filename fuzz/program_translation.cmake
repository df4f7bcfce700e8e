qor_add_fuzzer(program_translation LAYER backends
               SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ProgramTranslationFuzz.cpp)
