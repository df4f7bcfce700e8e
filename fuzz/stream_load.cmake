# The object tests' record class takes part, so that the seeds' records are read in full.
qor_add_fuzzer(stream_load LAYER object SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StreamLoadFuzz.cpp
               ${CMAKE_SOURCE_DIR}/tests/object/TestClasses.cpp)
target_include_directories(fuzz_stream_load PRIVATE ${CMAKE_SOURCE_DIR}/tests)
