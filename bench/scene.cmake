qor_add_bench(scene LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SceneUpdateBenchmark.cpp
              LIBS qor::osg)
