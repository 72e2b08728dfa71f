#!/usr/bin/env bash
# Remakes the example scene files in examples/ with the built program (build/bin/tintrix, or the
# program given as TINTRIX).
#
#   warm.txs              red up, blue down in the channel mapping, clamped to 0..1 at the end
#   desaturate_crush.txs  contrast up and brightness down (shadows crushed to black, clamped),
#                         then HSL saturation down to 35 %
#   hue_cycle.txs         the HSV hue turned once round the circle over frames 0 to 48
#
# Each grade keeps the channel mapping on at its defaults where an HSL or HSV adjustment runs, so
# that the source's alpha comes through (those adjustments make the colour opaque).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tintrix=${TINTRIX:-$root/build/bin/tintrix}
if [[ ! -x "$tintrix" ]]; then
  echo "make_examples: $tintrix is not built; run make build first" >&2
  exit 1
fi
cd "$root/examples"

"$tintrix" scene new warm.txs --force \
  --set rgba_on=1 --set red_gain=108 --set green_gain=101 --set blue_gain=86 \
  --set post_on=1 --set post_clamp_on=1

"$tintrix" scene new desaturate_crush.txs --force \
  --set contrast=125 --set brightness=-6 --set pre_clamp_on=1 \
  --set hsl_on=1 --set hsl_sat_gain=35 \
  --set rgba_on=1

"$tintrix" scene new hue_cycle.txs --force \
  --set hsv_on=1 --set hsv_hue_off=0@0,360@48 \
  --set rgba_on=1
