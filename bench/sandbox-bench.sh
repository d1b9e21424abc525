#!/bin/sh
# Sandbox benchmark: what confining one host costs, timed inside 200 fresh
# processes; the machine's load before and after. Goal: well under 1 ms.
# Usage: bench/sandbox-bench.sh [build-dir]   (BENCH_CPUS=0,1 pins it with taskset)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target vbk-sandbox-bench -j2 >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/vbksandbox.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${BENCH_CPUS:-}" ]; then
  taskset -c "$BENCH_CPUS" "$build/bin/vbk-sandbox-bench" "$work" 200
else
  "$build/bin/vbk-sandbox-bench" "$work" 200
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
