qor_add_fuzzer(package_link LAYER viewer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PackageLinkFuzz.cpp)
