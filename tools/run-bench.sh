#!/usr/bin/env bash
# Runs every benchmark program of a build folder, one after the other, and says how
# long each took. Each program has a cap (BENCH_CAP_SECONDS, 300 by default): one
# that runs past it is stopped and named at the end, so the run always finishes.
#
#   tools/run-bench.sh [BUILD_DIR]
set -uo pipefail
build=${1:-build}
cap=${BENCH_CAP_SECONDS:-300}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
failed=()
start=$SECONDS
for b in "$build"/bin/bench_*; do
    [ -x "$b" ] || continue
    name=$(basename "$b")
    echo "== $name"
    began=$SECONDS
    timeout --kill-after=10 "$cap" "$b" --benchmark_min_time=0.2
    status=$?
    echo "-- $name: $((SECONDS - began)) s"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        failed+=("$name (stopped after ${cap} s)")
    elif [ "$status" -ne 0 ]; then
        failed+=("$name (exit $status)")
    fi
done
echo "== all benchmarks: $((SECONDS - start)) s"
if [ "${#failed[@]}" -gt 0 ]; then
    printf 'did not finish: %s\n' "${failed[@]}"
    exit 1
fi
