qor_add_fuzzer(version_text LAYER viewer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/VersionTextFuzz.cpp)
