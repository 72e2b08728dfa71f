#!/usr/bin/env bash
# Looks for data races in rendering, with the ThreadSanitizer build of build-tsan/ (make tsan): the
# command tests that render, then tintrix apply and preview with modulation maps on every core, on
# the example chart, a larger generated frame and a short sequence. Any report fails the run.
#
#   scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-tsan}
bin=$build/bin
for p in "$bin/tintrix" "$bin/test_app_cli"; do
  [[ -x $p ]] || { echo "tsan: $p is not built" >&2; exit 1; }
done

# A folder of this run's own, removed when it passes and kept with the logs when it fails.
work=$(realpath "$(mktemp -d "$build/tsan-run.XXXXXX")")

# Exit status 66 after a report, so that no report can pass for a failure of another kind; the
# suppressions name only races inside libraries that are not built with ThreadSanitizer.
# Reports go to files of their own: the program captures its standard error while an image library
# runs, and a report printed there would be lost.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/tests/sanitizers/tsan.supp log_path=$work/report"
# The run does not depend on where the kernel places the sanitizer's shadow memory.
norandom=(setarch "$(uname -m)" -R)
threads=$(nproc)

failed=0
# Runs one command with its output in a log; fails on a non-zero exit or any sanitizer report.
check() {
  local name=$1
  shift
  local log=$work/$name.log status=0
  local start=$SECONDS
  "${norandom[@]}" "$@" >"$log" 2>&1 || status=$?
  if [[ $status -ne 0 ]] || grep -q "ThreadSanitizer" "$log" || compgen -G "$work/report.*" >/dev/null; then
    echo "tsan: $name FAILED (exit status $status; 66 is a ThreadSanitizer report):" >&2
    tail -n 120 "$log" >&2
    mkdir -p "$work/reports"
    for r in "$work"/report.*; do [[ -e $r ]] && head -n 60 "$r" >&2 && mv "$r" "$work/reports/$name.${r##*.}"; done
    failed=1
  else
    echo "tsan: $name passed ($((SECONDS - start)) s)"
  fi
}

# The command tests that render: apply on every format and channel layout, grades, thread counts
# and sequences. Each runs the instrumented tintrix, whose reports end the child with status 66
# and so fail the test.
check test_app_cli "$bin/test_app_cli" --gtest_filter='*Apply*:*Channels*:*Render*:*Preview*:*Thread*' --gtest_brief=1

# Every stage on, its parameters modulated by procedural maps that each thread samples at its own UV.
grade=(--set hsv_on=1 --set hsv_sat_gain=150 --map hsv_sat_gain_tex=noise:3:7
       --set hsl_on=1 --set hsl_hue_gain=40 --map hsl_hue_gain_tex=checker:6
       --map hsv_hue_gain_tex=gradient:u --set hsv_hue_gain=90
       --set rgba_on=1 --set red_gain=110 --map red_gain_tex=noise --map blue_off_tex=0.1,0.2,0.3
       --set pre_on=1 --set gamma=1.2 --set post_on=1 --set post_clamp_on=1)

check apply_chart "$bin/tintrix" apply examples/chart.png "$work/chart.png" --threads "$threads" "${grade[@]}"
check apply_chart_scene "$bin/tintrix" apply examples/chart.png "$work/chart_hue.exr" --threads "$threads" \
    --scene examples/hue_cycle.txs --map hsl_sat_gain_tex=noise:2 --depth float

# A frame larger than the chart, with alpha, as float: more rows than threads many times over.
big=$work/big.exr
if ! oiiotool --pattern checker:width=37:height=29 1920x1080 4 --pattern fill:topleft=0,0,0,1:topright=1,0,0,1:bottomleft=0,0,1,1:bottomright=1,1,1,0.5 1920x1080 4 --add -d half -o "$big" >"$work/oiiotool.log" 2>&1; then
  echo "tsan: oiiotool could not make $big:" >&2
  cat "$work/oiiotool.log" >&2
  exit 1
fi
check apply_big "$bin/tintrix" apply "$big" "$work/big_out.exr" --threads "$threads" "${grade[@]}"
check apply_big_more_threads "$bin/tintrix" apply "$big" "$work/big_out8.exr" --threads $((threads * 4)) \
    --scene examples/warm.txs --map hsv_val_off_tex=checker --set hsv_on=1

# A sequence: the map is updated for each frame's time between renders, keys in between.
for f in 0 1 2; do cp examples/chart.png "$work/seq_000$f.png"; done
check apply_sequence "$bin/tintrix" apply "$work/seq_####.png" "$work/seq_out_####.png" --frames 0-2 \
    --threads "$threads" --set hsl_on=1 --set hsl_hue_off=0@0,180@2 --map hsl_sat_gain_tex=noise

check preview "$bin/tintrix" preview "$work/preview.png" --size 512 --map src_tex=bitmap:examples/chart.png \
    "${grade[@]}"
check preview_animated "$bin/tintrix" preview "$work/preview.exr" --size 384 --time 12 \
    --scene examples/hue_cycle.txs --map src_tex=checker:5 --map hsv_sat_off_tex=noise:8

if [[ $failed -ne 0 ]]; then
  echo "tsan: FAILED; logs in $work" >&2
  exit 1
fi
rm -rf "$work"
echo "tsan: passed: no data race reported"
