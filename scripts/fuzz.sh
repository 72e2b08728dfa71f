#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from its kept corpus, in a scratch copy so that the run
# never changes the committed corpus. Fails on any crash, leak, timeout, out-of-memory or sanitizer
# report, and prints the run's totals (stat::number_of_executed_units among them). A failing input
# is kept under the build folder and printed in base64, so that a CI log is enough to reproduce it.
#
#   scripts/fuzz.sh BUILD_DIR TARGET CORPUS_DIR SECONDS [libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=$1 target=$2 corpus=$3 seconds=$4
shift 4
binary=$build/bin/$target
[[ -x $binary ]] || { echo "fuzz: $binary is not built" >&2; exit 1; }
[[ -d $corpus ]] || { echo "fuzz: no corpus $corpus" >&2; exit 1; }

# A folder of this run's own, removed when it passes and kept with the failing input when it fails.
mkdir -p "$build/fuzz-runs"
work=$(mktemp -d "$build/fuzz-runs/$target.XXXXXX")
mkdir -p "$work/corpus" "$work/artifacts"
cp -R "$corpus"/. "$work/corpus/"
log=$work/log

# Leak checking stays on; the suppressions name only leaks of libraries that are not ours.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "fuzz: $target for ${seconds}s from $corpus ($(find "$corpus" -type f | wc -l) seeds)"
status=0
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" >"$log" 2>&1 || status=$?

grep -E '^(stat::|Done [0-9]+ runs)' "$log" | sed "s/^/fuzz: $target: /" || true
artifacts=$(find "$work/artifacts" -type f | sort)
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if [[ $status -ne 0 || -n $artifacts || -z $runs || $runs -eq 0 ]]; then
  echo "fuzz: $target FAILED (exit status $status); the end of its log, $log:" >&2
  tail -n 80 "$log" >&2
  for a in $artifacts; do
    echo "fuzz: failing input $a ($(stat -c %s "$a") bytes), base64:" >&2
    head -c 4096 "$a" | base64 >&2
  done
  exit 1
fi
rm -rf "$work"
echo "fuzz: $target passed: $runs executions in ${seconds}s, no crash, leak, timeout or out-of-memory"
