#!/usr/bin/env bash
# Remakes the example colour chart, examples/chart.png (or the file given as the first argument):
# a 768 x 512 8-bit RGB image with four rows of eight patches on a dark grey ground, then a hue
# ramp and a grey ramp across the full width.
#
#   row 1  primaries, secondaries, white and black
#   row 2  skin tones, lightest to deepest
#   row 3  eight neutral greys, evenly spaced
#   row 4  everyday colours: orange, sky, foliage, purple and the like
#   ramp   the fully saturated hue circle, red to red, left to right
#   ramp   black to white, left to right
#
# Needs oiiotool (Debian's openimageio-tools; scripts/deps.sh installs it).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/examples/chart.png}

if ! command -v oiiotool >/dev/null 2>&1; then
  echo "make_chart: oiiotool is missing; run scripts/deps.sh (package openimageio-tools)" >&2
  exit 1
fi

width=768
patch=96     # patch pitch; eight patches fill the width
gap=4        # ground showing between patches
ramp=64      # height of each ramp row
ground=0.12,0.12,0.12

rows=(
  # primaries and secondaries, white, black
  "1,0,0 0,1,0 0,0,1 0,1,1 1,0,1 1,1,0 1,1,1 0,0,0"
  # skin tones (8-bit values 255,224,196 down to 66,40,28, as fractions)
  "1,0.878,0.769 0.945,0.761,0.655 0.878,0.675,0.541 0.776,0.525,0.392 0.690,0.463,0.314 0.553,0.333,0.212 0.396,0.235,0.157 0.259,0.157,0.110"
  # neutrals: (i + 0.5) / 8
  "0.0625,0.0625,0.0625 0.1875,0.1875,0.1875 0.3125,0.3125,0.3125 0.4375,0.4375,0.4375 0.5625,0.5625,0.5625 0.6875,0.6875,0.6875 0.8125,0.8125,0.8125 0.9375,0.9375,0.9375"
  # orange, purplish blue, moderate red, purple, yellow green, orange yellow, blue sky, foliage
  "0.878,0.478,0.157 0.314,0.357,0.651 0.757,0.353,0.388 0.369,0.235,0.424 0.616,0.737,0.251 0.878,0.639,0.180 0.384,0.478,0.616 0.341,0.424,0.263"
)

args=(--create "${width}x$((${#rows[@]} * patch + 2 * ramp))" 3 --fill:color=$ground "${width}x$((${#rows[@]} * patch))+0+0")
for r in "${!rows[@]}"; do
  c=0
  for colour in ${rows[$r]}; do
    args+=(--fill:color="$colour" "$((patch - gap))x$((patch - gap))+$((c * patch + gap / 2))+$((r * patch + gap / 2))")
    c=$((c + 1))
  done
done

# The hue ramp: six linear segments between neighbouring primaries and secondaries, which is
# exactly the HSV hue circle at full saturation and value.
hues=(1,0,0 1,1,0 0,1,0 0,1,1 0,0,1 1,0,1 1,0,0)
segment=$((width / 6))
y=$((${#rows[@]} * patch))
for i in 0 1 2 3 4 5; do
  args+=(--fill:left="${hues[$i]}":right="${hues[$((i + 1))]}" "${segment}x${ramp}+$((i * segment))+$y")
done
args+=(--fill:left=0,0,0:right=1,1,1 "${width}x${ramp}+0+$((y + ramp))")

mkdir -p "$(dirname "$out")"
oiiotool --nosoftwareattrib "${args[@]}" -d uint8 -o "$out"
echo "wrote $out"
