# A build for Windows x86-64 with Debian's mingw-w64 (posix threads), run here under wine64.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/windows-mingw.cmake -DSHOW_WINDOWS_LIBS=~/.cache/show/windows-libs
# SHOW_WINDOWS_LIBS (or the environment's) is the tree of static libraries that
# scripts/windows-libs.sh builds (libpng, libxmp, SDL2, GoogleTest); zlib, the C runtime and
# libstdc++ come from the cross compiler's /usr/x86_64-w64-mingw32. Everything is linked
# statically, so each program is one .exe with no DLL beside it.
if(NOT SHOW_WINDOWS_LIBS)
  set(SHOW_WINDOWS_LIBS $ENV{SHOW_WINDOWS_LIBS})
endif()
if(NOT SHOW_WINDOWS_LIBS)
  message(FATAL_ERROR "windows-mingw.cmake needs SHOW_WINDOWS_LIBS")
endif()
# try_compile projects read this file again: they get the same value.
set(ENV{SHOW_WINDOWS_LIBS} ${SHOW_WINDOWS_LIBS})

set(triple x86_64-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH ${SHOW_WINDOWS_LIBS} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The cross compiler's tree has zlib both as an import library and as an archive: the archive.
set(ZLIB_LIBRARY /usr/${triple}/lib/libz.a CACHE FILEPATH "zlib, static")
set(ZLIB_INCLUDE_DIR /usr/${triple}/include CACHE PATH "zlib's headers")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(ENV{PKG_CONFIG_LIBDIR} ${SHOW_WINDOWS_LIBS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Programs built here (the content generator at build time, the tests under CTest) run in wine.
find_program(SHOW_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT SHOW_WINE)
  find_program(SHOW_WINE NAMES wine64 wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${SHOW_WINE})
