#!/usr/bin/env bash
# Draws the program's icon as the web page draws its own (scripts/web-icons.mjs): the middle of
# the show's picture at tick 600, the moon in its ring over the city. Writes
# dist/icons/show-N.png at the desktop's sizes (N = 16, 32, 48, 64, 128, 256, 512; installed in
# the hicolor theme) and dist/show.ico (16, 32, 48 and 256 px; the Windows program's icon,
# through its resource script dist/show.rc.in). Run it again when the content or the web
# page's icons change. Installs the Debian packages it needs (as root).
# Usage: scripts/make-icon.sh [BUILD_DIR]   (a native build, default build/test; needs node)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
. "$root/scripts/install-missing.sh"
install_missing icoutils nodejs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/show" --data "$build/content/data" --module "$build/content/eek2.mod" --silent \
    --frames "$work" --at 600 >/dev/null
sizes=(16 32 48 64 128 256 512)
node "$root/scripts/web-icons.mjs" "$work/tick-00600.png" "$work" "$(IFS=,; echo "${sizes[*]}")"
mkdir -p "$root/dist/icons"
for size in "${sizes[@]}"; do
    cp "$work/icon-$size.png" "$root/dist/icons/show-$size.png"
done
# The 256 px picture is kept as PNG inside the .ico, as Windows reads it.
icotool -c -o "$root/dist/show.ico" "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" \
    --raw="$work/icon-256.png"
echo "dist/icons/show-{$(IFS=,; echo "${sizes[*]}")}.png and dist/show.ico: the web page's icon"
