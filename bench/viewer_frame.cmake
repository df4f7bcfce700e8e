# Mean frame time of the viewer's 3D view showing a model (the viewer application started as the
# program starts it, with the interface look of the build tree), against a harness over
# OpenSceneGraph that loads the same file and times the same number of frames of its viewer on
# the same X server (xvfb-run).
find_package(OpenSceneGraph QUIET COMPONENTS osgViewer osgDB osgGA)
if(OPENSCENEGRAPH_FOUND)
  add_executable(bench_peer_frames ${CMAKE_CURRENT_SOURCE_DIR}/PeerFrames.cpp)
  target_include_directories(bench_peer_frames SYSTEM PRIVATE ${OPENSCENEGRAPH_INCLUDE_DIRS})
  target_link_libraries(bench_peer_frames PRIVATE ${OPENSCENEGRAPH_LIBRARIES})
  qor_add_bench(viewer_frame LAYER viewer
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ViewerFrameBenchmark.cpp)
  target_compile_definitions(bench_viewer_frame
                             PRIVATE PEER_PROGRAM="$<TARGET_FILE:bench_peer_frames>")
  add_dependencies(bench_viewer_frame qor_ui_look qor_viewer_data qor_viewer_hints
                   bench_peer_frames)
endif()
