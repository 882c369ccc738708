#!/usr/bin/env bash
# Builds the show's web page into DIR: index.html and its modules, the show compiled to
# WebAssembly (show-web.js, show-web.wasm) and the generated content (content/data,
# content/eek2.mod). Any static web server can serve DIR.
# Usage: scripts/build-web.sh DIR
# Environment: SHOW_WEB_BUILD, emscripten's build folder (default build/web-wasm);
# SHOW_DATA, the content generator (default: built by scripts/setup.sh web, which also installs
# emscripten when it is missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
out=$1
wasm=${SHOW_WEB_BUILD:-$root/build/web-wasm}
show_data=${SHOW_DATA:-}
if [ -z "$show_data" ]; then
    "$root/scripts/setup.sh" web
    show_data=$root/build/play/tools/show-data
fi
if ! command -v em++ >/dev/null; then
    echo "build-web: em++ not found; install emscripten (sudo apt-get install emscripten)" >&2
    exit 1
fi
# Debian's emscripten finds its acorn module only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$wasm"
# Both modules: the page's, and the offline digests that the tests run in node.
if ! emcmake cmake -S "$root/web" -B "$wasm" -DCMAKE_BUILD_TYPE=Release >"$wasm/configure.log" 2>&1; then
    cat "$wasm/configure.log" >&2
    exit 1
fi
cmake --build "$wasm" -j"$jobs" >/dev/null

mkdir -p "$out/content"
if [ ! -f "$out/content/data" ] || [ ! -f "$out/content/eek2.mod" ] ||
   [ "$show_data" -nt "$out/content/data" ]; then
    "$show_data" generate "$out/content" >/dev/null
fi
cp "$root"/web/index.html "$root"/web/*.mjs "$root"/web/sound-worklet.js "$out/"
cp "$wasm/show-web.js" "$wasm/show-web.wasm" "$out/"
