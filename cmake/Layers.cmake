# qor_layer(NAME DIRS dir... [DEPS layer...] [LIBS target...])
#
# Makes the OBJECT library qor_NAME from the sources directly inside each folder under
# src/ (not recursive: renderer/ and renderer/opengl/ belong to different layers). A layer
# without sources yet becomes an empty interface library, so later layers can name it.
# QOR_LAYER_CLOSURE_<NAME> lists the layer and every layer below it, which is what an
# executable must link directly to get all object files.
set(QOR_LAYERS "")

function(qor_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS L_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
         "${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${dir}/*.c")
    list(APPEND sources ${found})
  endforeach()

  set(target qor_${name})
  if(sources)
    add_library(${target} OBJECT ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${target} ${scope} Threads::Threads ${L_LIBS})
  foreach(dep IN LISTS L_DEPS)
    target_link_libraries(${target} ${scope} qor_${dep})
  endforeach()

  set(closure ${target})
  foreach(dep IN LISTS L_DEPS)
    list(APPEND closure ${QOR_LAYER_CLOSURE_${dep}})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(QOR_LAYER_CLOSURE_${name} ${closure} PARENT_SCOPE)
  set(QOR_LAYERS ${QOR_LAYERS} ${name} PARENT_SCOPE)
endfunction()

# qor_link_layer(TARGET LAYER): links the layer and everything below it directly.
function(qor_link_layer target layer)
  target_link_libraries(${target} PRIVATE ${QOR_LAYER_CLOSURE_${layer}})
endfunction()
