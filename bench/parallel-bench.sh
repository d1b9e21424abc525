#!/bin/bash
# Documents in flight: vbkconsole on a folder with as many documents at once as
# cores (its default) against one at a time (VBK_PARALLEL_DOCUMENTS=1), and
# against a pdftotext loop, on
#   (a) 200 one-page documents (pages of Debian's gnuplot manual),
#   (b) a mixed folder: the 311-page manual and 50 one-page documents,
#   (c) the manual alone.
# Medians of RUNS alternating runs. Needs an otherwise idle machine.
# Usage: bench/parallel-bench.sh [build-dir]    Environment: RUNS (default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
runs=${RUNS:-5}
manual=$(find_manual || true)
[ -n "$manual" ] || skip "no manual: install gnuplot-doc or set BENCH_DOC"
work=$(mktemp -d "${TMPDIR:-/tmp}/vbkpar.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/mixed" "$work/alone" "$work/out"
write_settings "$work/config" IncludeSubFolders=0 KeepOriginalLayout=1 NoPageBreaks=0 OutputEncoding=2 EOL=1
qpdf --split-pages=1 "$manual" "$work/split-%d.pdf"
mapfile -t pages < <(printf '%s\n' "$work"/split-*.pdf | sort -V)
mv "${pages[@]:0:200}" "$work/small/"
cp "$work"/small/split-{1..50}.pdf "$work/mixed/" 2>/dev/null || cp $(ls "$work"/small/*.pdf | head -50) "$work/mixed/"
cp "$manual" "$work/mixed/"; cp "$manual" "$work/alone/"
rm -f "$work"/split-*.pdf

now() { date +%s.%N; }
vbk() {  # folder, documents at once ("" = default)
  rm -rf "$work/out"; mkdir -p "$work/out"
  local start; start=$(now)
  XDG_CONFIG_HOME="$work/config" VBK_PARALLEL_DOCUMENTS="$2" "$build/bin/vbkconsole" "$1/" "$work/out/"
  awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
}
loop() {
  local start; start=$(now)
  for f in "$1"/*.pdf; do pdftotext -layout -enc UTF-8 "$f" "$work/out/x.txt"; done
  awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }'
}
measure() {  # name folder
  local in=() one=() ref=()
  for _ in $(seq 1 "$runs"); do
    in+=("$(vbk "$2" "")"); one+=("$(vbk "$2" 1)"); ref+=("$(loop "$2")")
  done
  local a b c
  a=$(median "${in[@]}"); b=$(median "${one[@]}"); c=$(median "${ref[@]}")
  printf '%-22s in flight %.3f s   one at a time %.3f s   pdftotext loop %.3f s   in flight / loop %.2f   in flight / one %.2f\n' \
    "$1" "$a" "$b" "$c" "$(awk -v x="$a" -v y="$c" 'BEGIN { print x / y }')" "$(awk -v x="$a" -v y="$b" 'BEGIN { print x / y }')"
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
measure "(a) 200 small" "$work/small"
measure "(b) manual + 50 small" "$work/mixed"
measure "(c) manual alone" "$work/alone"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
