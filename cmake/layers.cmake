# One library per folder of src/, made by the folder's own CMakeLists.txt:
#   show_layer([USES FOLDER...] [SOURCES FILE...])
# makes show_<folder> (an interface library when it has no sources) linked to show_<used> for
# each folder its files include. The folder's headers are seen through a directory of the build
# tree that holds nothing but a link to src/<folder>, so that a file sees its own folder and the
# folders it uses (and theirs) and no other: an include the layers forbid is not found, and the
# build fails. scripts/check-layers.py reads the USES lists and checks that each points down.
function(show_layer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "USES;SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "show_layer: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(target show_${folder})
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  if(arg_SOURCES)
    add_library(${target} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  list(TRANSFORM arg_USES PREPEND show_)
  target_link_libraries(${target} ${scope} ${arg_USES})
  set_property(GLOBAL APPEND PROPERTY SHOW_LAYERS ${target})
endfunction()
