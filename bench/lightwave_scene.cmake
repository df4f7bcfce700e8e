# OpenSceneGraph's LWS plugin is the peer of the scene import; its plugins load through osgDB.
find_package(OpenSceneGraph REQUIRED COMPONENTS osgDB)
qor_add_bench(lightwave_scene LAYER media
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveSceneBenchmark.cpp
              LIBS qor::osg ${OSGDB_LIBRARY})
