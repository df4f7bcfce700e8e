# A script-driven 50 MB download from a loopback server against libcurl's own transfer.
qor_add_bench(script_download LAYER viewer
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ScriptDownloadBenchmark.cpp LIBS CURL::libcurl)
target_include_directories(bench_script_download PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(bench_script_download PRIVATE QOR_DATA_DIR="${QOR_DATA_DIR}"
  QOR_PUMPS="${CMAKE_SOURCE_DIR}/tests/viewer/lua/download_pumps.lua")
add_dependencies(bench_script_download qor_ui_look)
