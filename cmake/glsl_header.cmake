# show_glsl_header(OUT NAME...): a header at OUT that holds the looks' shaders of
# src/picture/glsl/NAME.glsl as constants (glsl::NAME, without their #version line), read when
# CMake configures and again whenever one of them changes. The page's build makes its module of
# them from the same files (scripts/build-web.sh), so each shader is written once.
function(show_glsl_header out)
  set(text "// Made by CMake from src/picture/glsl/*.glsl: edit those.\n#pragma once\n\nnamespace show::glsl {\n")
  foreach(name ${ARGN})
    set(file ${PROJECT_SOURCE_DIR}/src/picture/glsl/${name}.glsl)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} body)
    string(APPEND text "\ninline constexpr const char* ${name} = R\"glsl(${body})glsl\";\n")
  endforeach()
  string(APPEND text "\n} // namespace show::glsl\n")
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
endfunction()
