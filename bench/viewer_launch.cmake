# The viewer's launch to its first presented frame, empty and with a model, against a harness
# over OpenSceneGraph that opens a window of the same size and presents one frame (and f3d's
# --output when that program is installed).
find_package(OpenSceneGraph QUIET COMPONENTS osgViewer osgDB osgGA)
if(OPENSCENEGRAPH_FOUND)
  add_executable(bench_peer_first_frame ${CMAKE_CURRENT_SOURCE_DIR}/PeerFirstFrame.cpp)
  target_include_directories(bench_peer_first_frame SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
  target_link_libraries(bench_peer_first_frame PRIVATE ${OPENSCENEGRAPH_LIBRARIES})
  qor_add_bench(viewer_launch LAYER viewer
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ViewerLaunchBenchmark.cpp LIBS qor::x11)
  target_compile_definitions(bench_viewer_launch PRIVATE QOR_PROGRAM="$<TARGET_FILE:qor3d>"
                             PEER_PROGRAM="$<TARGET_FILE:bench_peer_first_frame>")
  add_dependencies(bench_viewer_launch qor3d bench_peer_first_frame)
endif()
