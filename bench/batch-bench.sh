#!/bin/bash
# vbkbatch against vbkconsole on the same folder: the 200 one-page documents
# (pages of Debian's gnuplot manual) ten times over in subfolders, 2,000 in all.
# Both convert with the same settings file and as many documents in flight as
# cores; vbkbatch also writes its report. Alternating runs (console, batch,
# console, batch...), medians, the ratio batch / console, and the machine's load.
# Then what a bulk run must show, with the figures: the report lists 2,000
# entries; a run killed after about half and resumed reports each document
# converted exactly once; 4 shards cover the folder exactly once.
# Usage: bench/batch-bench.sh [build-dir]    Environment: RUNS (default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
runs=${RUNS:-5}
manual=$(find_manual) || skip "no gnuplot manual (Debian package gnuplot-doc)"
work=$(mktemp -d "${TMPDIR:-/tmp}/vbkbatch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
write_settings "$work/config" IncludeSubFolders=1 KeepOriginalLayout=1 NoPageBreaks=0 OutputEncoding=2 EOL=1
export XDG_CONFIG_HOME=$work/config
qpdf --split-pages=1 --pages "$manual" 1-200 -- "$manual" "$work/split-%d.pdf"
for copy in $(seq 0 9); do
  mkdir -p "$work/in/d$copy"
  cp "$work"/split-*.pdf "$work/in/d$copy/"
done
rm -f "$work"/split-*.pdf
documents=$(find "$work/in" -name '*.pdf' | wc -l)

seconds() {  # command...: its wall time, from /usr/bin/time
  /usr/bin/time -f %e -o "$work/time" "$@" > /dev/null
  cat "$work/time"
}
console() { rm -rf "$work/out"; mkdir -p "$work/out"; seconds "$build/bin/vbkconsole" "$work/in/" "$work/out/"; }
batch() { rm -rf "$work/out"; seconds "$build/bin/vbkbatch" --report "$work/r.jsonl" "$work/in" -o "$work/out"; }

echo "documents: $documents, load: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
c=() b=()
for _ in $(seq 1 "$runs"); do c+=("$(console)"); b+=("$(batch)"); done
mc=$(median "${c[@]}"); mb=$(median "${b[@]}")
echo "vbkconsole runs: ${c[*]}"
echo "vbkbatch runs:   ${b[*]}"
printf 'median vbkconsole %.2f s, vbkbatch %.2f s, vbkbatch / vbkconsole %.3f\n' "$mc" "$mb" \
  "$(awk -v x="$mb" -v y="$mc" 'BEGIN { print x / y }')"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

entries() { grep -c '"input"' "$1"; }
converted_once() {  # report...: documents converted, and how many entries name one twice
  cat "$@" | grep '"result":0,' | sed 's/^{"input":\("[^"]*"\).*/\1/' | sort | uniq -c |
    awk '{ n++; if ($1 != 1) twice++ } END { printf "%d documents converted, %d more than once\n", n, twice + 0 }'
}
echo "report of one run: $(entries "$work/r.jsonl") entries"

rm -rf "$work/out" "$work/k.jsonl"
"$build/bin/vbkbatch" --report "$work/k.jsonl" "$work/in" -o "$work/out" & pid=$!
while [ "$(cat "$work/k.jsonl" 2>/dev/null | wc -l)" -lt $((documents / 2)) ]; do sleep 0.01; done
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
echo "killed after $(wc -l < "$work/k.jsonl") entries; partial texts left: $(find "$work/out" -name '.*' | wc -l)"
"$build/bin/vbkbatch" --resume "$work/k.jsonl" "$work/in" -o "$work/out"
echo "killed and resumed: $(converted_once "$work/k.jsonl"), $(find "$work/out" -type f | wc -l) texts"

rm -rf "$work/out"
for k in 0 1 2 3; do "$build/bin/vbkbatch" --shard "$k/4" --report "$work/s$k.jsonl" "$work/in" -o "$work/out"; done
echo "4 shards: $(for k in 0 1 2 3; do printf '%s ' "$(entries "$work/s$k.jsonl")"; done)entries; $(converted_once "$work"/s?.jsonl)"
