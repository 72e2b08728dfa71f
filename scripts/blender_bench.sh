#!/bin/bash
# The Blender add-on's re-grade benchmark (bench/blender_regrade.py) on four cores, in a Blender of
# its own whose user folders are a temporary folder: skipped, with the reason, where Blender or the
# add-on's zip is missing.  scripts/blender_bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
zip="$build/blender/tintrix_blender.zip"
if ! command -v blender >/dev/null; then echo "blender_regrade: skipped: no blender"; exit 0; fi
if [ ! -f "$zip" ]; then echo "blender_regrade: skipped: no $zip (make blender)"; exit 0; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/config"
cores=$(nproc)
pin=()
if [ "$cores" -ge 4 ]; then pin=(taskset -c 0-3); fi
BLENDER_USER_SCRIPTS="$work/scripts" BLENDER_USER_CONFIG="$work/config" \
  "${pin[@]}" blender -b --factory-startup --python-exit-code 1 --python bench/blender_regrade.py -- "$(realpath "$zip")" |
  grep '^regrade'
