#!/usr/bin/env bash
# The demonstration behind `make demo` (which builds first): the example colour chart corrected
# with the warm grade, written to out/demo.png.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tintrix=build/bin/tintrix
in=examples/chart.png
scene=examples/warm.txs
out=out/demo.png

mkdir -p out
echo "demo: $tintrix apply $in $out --scene $scene"
"$tintrix" apply "$in" "$out" --scene "$scene"
echo "demo: $out is the colour chart $in with the warm grade of $scene"
echo "demo: (red up, blue down in the channel mapping, then clamped to 0..1); another grade:"
echo "demo:   $tintrix apply $in out/crush.png --scene examples/desaturate_crush.txs"
