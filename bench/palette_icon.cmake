# Building the icons of 100 palette items (scenes of 10,000 triangles) against OpenSceneGraph
# rendering the same scenes into offscreen images of the same size (libopenscenegraph-dev, a
# benchmark-only package), both on the same surfaceless Mesa context.
pkg_check_modules(QOR_OSG IMPORTED_TARGET openscenegraph-osgViewer openscenegraph-osg)
if(QOR_OSG_FOUND)
  qor_add_bench(palette_icon LAYER toolkit
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PaletteIconBenchmark.cpp
                LIBS PkgConfig::QOR_OSG)
else()
  message(STATUS "OpenSceneGraph not found: bench_palette_icon is not built")
endif()
