#!/usr/bin/env bash
# Builds the show's web page into DIR: index.html and its modules, the show compiled to
# WebAssembly (show-web.js, show-web.wasm), the generated content (content/data,
# content/eek2.mod), the icons drawn from one of the show's pictures, the web app manifest,
# site.json (the build's hash and its files' sizes) and the service worker that keeps this
# build for offline visits. Any static web server can serve DIR.
# Usage: scripts/build-web.sh DIR
# Environment: SHOW_WEB_BUILD, emscripten's build folder (default build/web-wasm);
# SHOW_DATA, the content generator, and SHOW_PROGRAM, the native program that draws the icons'
# picture (default: both built by scripts/setup.sh web, which also installs emscripten when it
# is missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
out=$1
wasm=${SHOW_WEB_BUILD:-$root/build/web-wasm}
show_data=${SHOW_DATA:-}
show_program=${SHOW_PROGRAM:-}
if [ -z "$show_data" ] || [ -z "$show_program" ]; then
    "$root/scripts/setup.sh" web
    show_data=${show_data:-$root/build/play/tools/show-data}
    show_program=${show_program:-$root/build/play/show}
fi
if ! command -v em++ >/dev/null; then
    echo "build-web: em++ not found; install emscripten (sudo apt-get install emscripten)" >&2
    exit 1
fi
# Debian's emscripten finds its acorn module only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$wasm"
# A tree configured from web/ alone, before the page's build was part of the top-level one,
# starts again.
if [ -f "$wasm/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$wasm/CMakeCache.txt"; then
    rm -rf "$wasm/CMakeCache.txt" "$wasm/CMakeFiles"
fi
# Both modules: the page's, and the offline digests that the tests run in node.
if ! (cd "$root" && emcmake cmake --preset web -B "$wasm") >"$wasm/configure.log" 2>&1; then
    cat "$wasm/configure.log" >&2
    exit 1
fi
cmake --build "$wasm" -j"$jobs" >/dev/null

mkdir -p "$out/content"
if [ ! -f "$out/content/data" ] || [ ! -f "$out/content/eek2.mod" ] ||
   [ "$show_data" -nt "$out/content/data" ]; then
    "$show_data" generate "$out/content" >/dev/null
fi
cp "$root"/web/index.html "$root"/web/*.mjs "$root"/web/sound-worklet.js \
   "$root"/web/manifest.webmanifest "$out/"
cp "$wasm/show-web.js" "$wasm/show-web.wasm" "$out/"
# The looks' shaders, from the files the window's build reads too.
node "$root/scripts/glsl-module.mjs" "$root"/src/picture/glsl/*.glsl >"$out/looks-glsl.mjs"

# The icons: the middle of the picture at tick 600 (the moon in its ring over the city).
icon_tick=600
if [ ! -f "$out/icon-512.png" ] || [ "$show_program" -nt "$out/icon-512.png" ] ||
   [ "$root/scripts/web-icons.mjs" -nt "$out/icon-512.png" ]; then
    frames=$(mktemp -d)
    "$show_program" --data "$out/content/data" --module "$out/content/eek2.mod" \
        --frames "$frames" --at $icon_tick
    node "$root/scripts/web-icons.mjs" "$frames/tick-00$icon_tick.png" "$out"
    rm -rf "$frames"
fi

# The build's hash and sizes, for the page's loading line and the service worker's cache.
(
    cd "$out"
    files=$(find . -type f ! -name site.json ! -name service-worker.js | sed 's|^\./||' | LC_ALL=C sort)
    build=$(for f in $files; do sha256sum "$f"; done | sha256sum | cut -c1-16)
    {
        printf '{"build": "%s", "sizes": {' "$build"
        sep=''
        for f in $files; do
            printf '%s\n  "%s": %s' "$sep" "$f" "$(stat -c %s "$f")"
            sep=','
        done
        printf '\n}}\n'
    } > site.json
    { printf 'const site = '; cat site.json; cat "$root/web/service-worker.js"; } > service-worker.js
)
