#!/usr/bin/env bash
# Builds the show for Windows x86-64 into build/windows with Debian's mingw-w64: show.exe,
# show-data.exe (each one file, no DLL beside it), the libretro core show_libretro.dll (one file
# too, with libretro's header from Debian's retroarch-dev), the content, and with TESTS=ON (the default)
# the test suite to run in wine64. The static libraries are built once for this machine, as
# installed packages are, in SHOW_WINDOWS_LIBS_DIR (default ~/.cache/show/windows-libs; again
# only when scripts/windows-libs.sh or the toolchain file changes). Installs the Debian packages
# it needs (as root).
# Usage: scripts/build-windows.sh [TESTS=ON|OFF]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
tests=ON
[ "${1:-}" = TESTS=OFF ] && tests=OFF
. "$root/scripts/install-missing.sh"
install_missing g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 retroarch-dev
cache=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
libs=${SHOW_WINDOWS_LIBS_DIR:-${cache:-$root/build}/show/windows-libs}
"$root/scripts/windows-libs.sh" "$libs"
# Programs built here (the content generator, the tests' discovery) run in a wine prefix of the
# build's own.
export WINEPREFIX=${WINEPREFIX:-$root/build/wine} WINEDEBUG=${WINEDEBUG:--all}
(cd "$root" && cmake --preset windows -DSHOW_WINDOWS_LIBS="$libs" -DSHOW_LIBRETRO_INCLUDE_DIR=/usr/include/libretro-common \
    -DSHOW_TESTS=$tests >/dev/null)
cmake --build "$root/build/windows" -j"$jobs"
