qor_add_bench(stream LAYER object SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StreamBenchmark.cpp
              LIBS protobuf::libprotobuf)
# The peer's messages, generated from their schema at build time.
protobuf_generate(TARGET bench_stream LANGUAGE cpp
                  PROTOS ${CMAKE_CURRENT_SOURCE_DIR}/StreamBenchmark.proto)
target_include_directories(bench_stream PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
