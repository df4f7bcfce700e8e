# The navigator's collision sweeps against Bullet's convex sweep test (libbullet-dev, a
# benchmark-only package): built only where the package is installed.
pkg_check_modules(QOR_BULLET IMPORTED_TARGET bullet)
if(QOR_BULLET_FOUND)
  qor_add_bench(navigation LAYER toolkit
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/NavigatorBenchmark.cpp
                LIBS PkgConfig::QOR_BULLET)
else()
  message(STATUS "bullet not found: bench_navigation is not built")
endif()
