# Cull and draw of a large scene in a 3D view against the viewer frame of OpenSceneGraph
# (libopenscenegraph-dev, a benchmark-only package), both on the same surfaceless Mesa
# context: built only where the package is installed.
pkg_check_modules(QOR_OSG IMPORTED_TARGET openscenegraph-osgViewer openscenegraph-osg)
if(QOR_OSG_FOUND)
  qor_add_bench(spatial_view LAYER toolkit
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SpatialViewBenchmark.cpp
                LIBS PkgConfig::QOR_OSG)
else()
  message(STATUS "OpenSceneGraph not found: bench_spatial_view is not built")
endif()
