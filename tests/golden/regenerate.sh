#!/usr/bin/env bash
# Renders the golden frames again and rewrites frames.txt and png/ after a reviewed change.
# Usage: tests/golden/regenerate.sh [BUILD_DIR]   (default: build/test)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/test}
cmake --build "$build" --target golden_tests generated_content
mkdir -p "$here/png"
SHOW_GOLDEN_REGENERATE=1 "$build/tests/golden/golden_tests"
git -C "$here" status --short .
