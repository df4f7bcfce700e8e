# The layers come from one table, cmake/Layers.txt, which the include check reads as well.
# For each layer NAME it gives QOR_LAYER_DIRS_<NAME> (its folders under src/) and
# QOR_LAYER_DEPS_<NAME> (the layers it uses directly); QOR_LAYER_TABLE lists the names in order.
set(QOR_LAYER_TABLE "")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/Layers.txt")
file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/Layers.txt" qor_table_lines)
foreach(line IN LISTS qor_table_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  string(REPLACE "|" ";" columns "${line}")
  list(LENGTH columns count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "cmake/Layers.txt: a row has four columns: ${line}")
  endif()
  list(GET columns 0 name)
  string(STRIP "${name}" name)
  list(GET columns 1 deps)
  list(GET columns 3 dirs)
  string(STRIP "${deps}" deps)
  string(STRIP "${dirs}" dirs)
  string(REGEX REPLACE "[ \t]+" ";" deps "${deps}")
  string(REGEX REPLACE "[ \t]+" ";" dirs "${dirs}")
  list(APPEND QOR_LAYER_TABLE ${name})
  set(QOR_LAYER_DIRS_${name} ${dirs})
  set(QOR_LAYER_DEPS_${name} ${deps})
endforeach()

# qor_layer(NAME [LIBS target...])
#
# Makes the OBJECT library qor_NAME from the sources directly inside each of the layer's folders
# (not recursive). A layer without sources yet becomes an empty interface library, so later
# layers can name it. QOR_LAYER_CLOSURE_<NAME> lists the layer and every layer below it, which
# is what an executable must link directly to get all object files.
set(QOR_LAYERS "")

function(qor_layer name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  if(NOT name IN_LIST QOR_LAYER_TABLE)
    message(FATAL_ERROR "qor_layer(${name}): no such layer in cmake/Layers.txt")
  endif()
  set(sources "")
  foreach(dir IN LISTS QOR_LAYER_DIRS_${name})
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
  set(closure ${target})
  foreach(dep IN LISTS QOR_LAYER_DEPS_${name})
    if(NOT dep IN_LIST QOR_LAYERS)
      message(FATAL_ERROR "qor_layer(${name}): layer '${dep}' it uses is not made yet")
    endif()
    target_link_libraries(${target} ${scope} qor_${dep})
    list(APPEND closure ${QOR_LAYER_CLOSURE_${dep}})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(QOR_LAYER_CLOSURE_${name} ${closure} PARENT_SCOPE)
  set(QOR_LAYERS ${QOR_LAYERS} ${name} PARENT_SCOPE)
endfunction()

# qor_layers_complete(): fails unless every layer of the table was made, in the table's order.
function(qor_layers_complete)
  if(NOT QOR_LAYERS STREQUAL QOR_LAYER_TABLE)
    message(FATAL_ERROR "layers made (${QOR_LAYERS}) differ from cmake/Layers.txt "
                        "(${QOR_LAYER_TABLE})")
  endif()
endfunction()

# qor_link_layer(TARGET LAYER): links the layer and everything below it directly.
function(qor_link_layer target layer)
  target_link_libraries(${target} PRIVATE ${QOR_LAYER_CLOSURE_${layer}})
endfunction()
