qor_add_bench(animation LAYER engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AnimationBenchmark.cpp
              LIBS Eigen3::Eigen)
