# Dear ImGui's OpenGL 3 back end ships as a source example of libimgui-dev.
set(imgui_opengl3 /usr/share/doc/libimgui-dev/examples/backends/imgui_impl_opengl3.cpp)
if(EXISTS ${imgui_opengl3} AND EXISTS /usr/lib/x86_64-linux-gnu/libimgui.a)
  qor_add_bench(item_views LAYER toolkit
                SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ItemViewsBenchmark.cpp ${imgui_opengl3}
                LIBS /usr/lib/x86_64-linux-gnu/libimgui.a ${CMAKE_DL_LIBS})
  target_include_directories(bench_item_views PRIVATE /usr/include/imgui
                             /usr/include/imgui/backends)
endif()
