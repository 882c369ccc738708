# shellcheck shell=bash
# Sourced by the scripted tests: the test is skipped when a command it needs is missing (set
# `tools` to them first; status 77, CTest's SKIP_RETURN_CODE, so that a skip is not a pass); a work folder ($work) that goes on exit; fail MESSAGE.
for tool in ${tools:-}; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
