# OpenSceneGraph's LWO plugin is the peer of the whole import; its plugins load through osgDB.
find_package(OpenSceneGraph REQUIRED COMPONENTS osgDB)
qor_add_bench(lightwave LAYER media SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LightWaveBenchmark.cpp
              LIBS qor::osg ${OSGDB_LIBRARY})
