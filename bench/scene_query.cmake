qor_add_bench(scene_query LAYER engine
              SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SceneQueryBenchmark.cpp LIBS qor::osg)
