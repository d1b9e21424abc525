#!/bin/sh
# Scan benchmark: 20,000 empty PDF names in 2,000 folders, scanned into a job
# on the offscreen platform, against find over the same tree; then the saved
# job's reload. Targets: scan <= 10 x find, reload <= 1 s.
# Usage: bench/scan-bench.sh [build-dir]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target vbk-scan-bench pagemill -j2 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/vbkscan.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"

# 50 folders of 39 subfolders each (2,000 folders), 10 documents in every folder.
i=0
while [ $i -lt 50 ]; do
  top="$tree/top$i"
  j=0
  dirs="$top"
  while [ $j -lt 39 ]; do dirs="$dirs $top/sub$j"; j=$((j + 1)); done
  mkdir -p $dirs
  files=""
  for d in $dirs; do
    for k in 0 1 2 3 4 5 6 7 8 9; do files="$files $d/doc$k.pdf"; done
  done
  touch $files
  i=$((i + 1))
done

now() { date +%s.%N; }
find "$tree" -iname '*.pdf' >/dev/null   # warm the cache for both
start=$(now)
found=$(find "$tree" -iname '*.pdf' | wc -l)
find_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

mkdir -p "$work/config"
out=$(XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$build/bin/vbk-scan-bench" "$tree" 2>/dev/null)
echo "$out"
scan_s=$(echo "$out" | sed -n 's/^scan: .* in \([0-9.]*\) s$/\1/p')
reload_s=$(echo "$out" | sed -n 's/^reload: .* in \([0-9.]*\) s$/\1/p')
printf 'find: %s documents in %.3f s\n' "$found" "$find_s"
printf 'scan / find: %.1f (target <= 10)\n' "$(awk -v s="$scan_s" -v f="$find_s" 'BEGIN { print s / f }')"
printf 'reload: %.3f s (target <= 1)\n' "$reload_s"
