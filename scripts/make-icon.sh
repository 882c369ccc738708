#!/usr/bin/env bash
# Draws dist/show.png, the desktop entry's icon, as the web page draws its own
# (scripts/web-icons.mjs): the middle of the show's picture at tick 600, the moon in its ring
# over the city, 512x512. Run it again when the content or the web page's icons change.
# Usage: scripts/make-icon.sh [BUILD_DIR]   (a native build, default build/test; needs node)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/show" --data "$build/content/data" --module "$build/content/eek2.mod" --silent \
    --frames "$work" --at 600 >/dev/null
node "$root/scripts/web-icons.mjs" "$work/tick-00600.png" "$work"
cp "$work/icon-512.png" "$root/dist/show.png"
echo "dist/show.png: the web page's 512x512 icon"
