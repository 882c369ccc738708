# Writes the version header at build time (cmake -P), so that the git description follows each
# commit without a new configure. The version itself is the CMake project's (SHOW_VERSION).
#   cmake -DSOURCE_DIR=... -DOUTPUT=.../core/build_version.h -DSHOW_VERSION=1.0.0 -P version.cmake
set(description "")
find_program(GIT git)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} describe --always --dirty
    OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(text "// Written by cmake/version.cmake at build time.
#pragma once
#define SHOW_VERSION \"${SHOW_VERSION}\"
#define SHOW_GIT_DESCRIPTION \"${description}\"
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
