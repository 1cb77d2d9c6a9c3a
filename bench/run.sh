#!/usr/bin/env bash
# Runs both benchmarks and prints one table: bench_tick on the simulated backend, then the real
# executable under Xvfb beside the two desktop toys, the bare toolkit and the bare Xlib floor,
# without and with a window manager.
#   bench/run.sh BUILD_DIR        (BENCH_SECONDS=60 per desktop run, BENCH_LAUNCHES=9)
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
out=$build/bench-results
mkdir -p "$out"

echo "bench: tick on the simulated backend ..." >&2
"$build/bench/bench_tick" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/tick.json" --benchmark_out_format=json >"$out/tick.txt" 2>&1

echo "bench: desktop under Xvfb (14 runs of ${BENCH_SECONDS:-60} s) ..." >&2
/usr/bin/python3 "$here/desktop.py" --exe "$build/gorotta" --floor "$build/bench/qt_floor" \
  --xlib-floor "$build/bench/xlib_floor" --seconds "${BENCH_SECONDS:-60}" \
  --launches "${BENCH_LAUNCHES:-9}" --json "$out/desktop.json" >/dev/null

/usr/bin/python3 "$here/table.py" "$out/tick.json" "$out/desktop.json" | tee "$out/table.md"
