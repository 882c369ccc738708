# A cross build for another Linux processor with Debian's cross compilers, run under qemu-user.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux.cmake -DSHOW_CROSS_TRIPLE=s390x-linux-gnu
# SHOW_CROSS_TRIPLE (or the environment's) names the compiler prefix: aarch64-linux-gnu or
# s390x-linux-gnu. The libraries of that processor (libpng, zlib, GoogleTest, libxmp) come from
# Debian's packages for it, unpacked into SHOW_CROSS_LIBS (see scripts/ci-checks.sh); the C
# library and libstdc++ from the cross compiler's own /usr/<triple>.
if(NOT SHOW_CROSS_TRIPLE)
  set(SHOW_CROSS_TRIPLE $ENV{SHOW_CROSS_TRIPLE})
endif()
if(NOT SHOW_CROSS_LIBS)
  set(SHOW_CROSS_LIBS $ENV{SHOW_CROSS_LIBS})
endif()
if(NOT SHOW_CROSS_TRIPLE OR NOT SHOW_CROSS_LIBS)
  message(FATAL_ERROR "cross-linux.cmake needs SHOW_CROSS_TRIPLE and SHOW_CROSS_LIBS")
endif()
# try_compile projects read this file again: they get the same two values.
set(ENV{SHOW_CROSS_TRIPLE} ${SHOW_CROSS_TRIPLE})
set(ENV{SHOW_CROSS_LIBS} ${SHOW_CROSS_LIBS})

string(REGEX REPLACE "-.*" "" processor ${SHOW_CROSS_TRIPLE})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${SHOW_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SHOW_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH ${SHOW_CROSS_LIBS} /usr/${SHOW_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${SHOW_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The unpacked libraries' own dependencies (libpng's zlib) are found at link time here, and at
# run time through the programs' build RPATH, made an old-style one that they inherit.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${SHOW_CROSS_LIBS}/usr/lib/${SHOW_CROSS_TRIPLE} -Wl,--disable-new-dtags")

set(ENV{PKG_CONFIG_LIBDIR} ${SHOW_CROSS_LIBS}/usr/lib/${SHOW_CROSS_TRIPLE}/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${SHOW_CROSS_LIBS})

# Programs built here (the content generator at build time, the tests under CTest) run through
# qemu-user, which finds the C library under the cross compiler's tree.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${processor} -L /usr/${SHOW_CROSS_TRIPLE})
