#!/usr/bin/env bash
# The whole CTest suite several times in a row at twice as many parallel tests as there are cores,
# while a busy loop holds every core: what a loaded CI machine does to the tests. No retries; any
# failure fails the run and its output is kept. Prints each run's time and result.
#
#   scripts/stress.sh [BUILD_DIR] [RUNS]      (make stress: build/ three times)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
[[ -f $build/CTestTestfile.cmake ]] || { echo "stress: $build is not a built tree (make build first)" >&2; exit 1; }
cores=$(nproc)
jobs=$((cores * 2))

# One busy loop per core, stopped on the way out however the run ends.
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_busy EXIT
for (( i = 0; i < cores; i++ )); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done

log=$(mktemp -d "${TMPDIR:-/tmp}/tintrix-stress.XXXXXX")
echo "stress: $runs runs of the suite in $build at -j $jobs, $cores busy loops on $cores cores; logs in $log"
failed=0
for (( run = 1; run <= runs; run++ )); do
  start=$SECONDS
  status=0
  ctest --test-dir "$build" -j "$jobs" --output-on-failure >"$log/run$run.log" 2>&1 || status=$?
  summary=$(grep -E '^[0-9]+% tests passed' "$log/run$run.log" || echo "no summary")
  notrun=$(grep -c -- '\*\*\*Skipped\|\*\*\*Not Run' "$log/run$run.log" || true)
  echo "stress: run $run: $((SECONDS - start)) s, $summary, $notrun skipped or disabled, exit status $status"
  if (( status != 0 )); then
    failed=1
    sed -n '/The following tests FAILED/,$p' "$log/run$run.log"
  fi
done
if (( failed )); then
  echo "stress: FAILED; logs in $log" >&2
  exit 1
fi
rm -rf "$log"
echo "stress: passed: $runs runs in a row, no failure"
