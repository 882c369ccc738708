#!/usr/bin/env bash
# Draws dist/show.png, the desktop entry's icon, from the show's own picture: the still sunset
# of the last scene (tick 10546), its middle 240x240 scaled to 256x256. Run it again when the
# content changes. Needs a build (default build/test) and imagemagick.
# Usage: scripts/make-icon.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/show" --data "$build/content/data" --module "$build/content/eek2.mod" --silent \
    --frames "$work" --at 10546 >/dev/null
convert "$work/tick-10546.png" -crop 240x240+40+0 +repage -filter Lanczos -resize 256x256 \
    -strip "$root/dist/show.png"
echo "dist/show.png from tick 10546"
