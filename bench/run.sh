#!/bin/bash
# Conversion benchmark: vbkconsole against pdftotext -layout and mutool on
#   (a) one long document (300 pages or more), layout mode, and
#   (b) a folder of 200 small documents: vbkconsole once on the folder, the
#       peers once per file.
# Prints the median wall time, the peak memory and the ratio to pdftotext; then
#   (c) the 200 small documents with the component in-process against the
#       component as a local server (vbkconsole's default), in alternating runs.
#
# Usage: bench/run.sh [build-dir]     (default: ./build beside this folder)
# Environment: BENCH_RUNS (default 5), BENCH_DOC (a PDF of 300+ pages to use),
#              BENCH_INSTALL=0 to never install the documentation package.
# The documents come from Debian's gnuplot-doc (installed here when missing
# and run as root), or BENCH_DOC; nothing is kept after the run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
vbk=$build/bin/vbkconsole
runs=${BENCH_RUNS:-5}
small_count=200

die() { echo "bench: $*" >&2; exit 1; }
skip() { echo "bench: skipped: $*"; exit 0; }

[ -x "$vbk" ] || die "no $vbk; build first (cmake --build build)"
[ -f "$build/lib/verbatik/libpagemill.so" ] || die "the PAGEMILL component is not built in $build"
for tool in pdftotext mutool qpdf pdfinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
[ -x /usr/bin/time ] || skip "/usr/bin/time (Debian package time) is not installed"

# ---- the documents ---------------------------------------------------------------

find_long_document() {
  local candidate
  for candidate in "${BENCH_DOC:-}" /usr/share/doc/gnuplot/gnuplot.pdf /usr/share/doc/gnuplot-doc/gnuplot.pdf \
                   /usr/share/doc/octave/octave.pdf /usr/share/doc/octave-doc/octave.pdf; do
    [ -n "$candidate" ] && [ -f "$candidate" ] && { echo "$candidate"; return; }
  done
  return 1
}

long=$(find_long_document || true)
if [ -z "$long" ] && [ "${BENCH_INSTALL:-1}" != 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "bench: installing gnuplot-doc for its 311-page manual"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gnuplot-doc >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gnuplot-doc >/dev/null 2>&1; } || true
  long=$(find_long_document || true)
fi
[ -n "$long" ] || skip "no long PDF: install gnuplot-doc or octave-doc, or set BENCH_DOC"
pages=$(pdfinfo "$long" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "${pages:-0}" -ge "$small_count" ] || skip "$long has only ${pages:-0} pages"

work=$(mktemp -d "${TMPDIR:-/tmp}/vbkbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/out" "$work/config/Kestrelmoor/Verbatik"

# The small documents are single pages of the long one, fonts and all.
qpdf --split-pages=1 "$long" "$work/split-%d.pdf"
ls "$work"/split-*.pdf | sort -V | head -n "$small_count" | while read -r f; do mv "$f" "$work/small/"; done
rm -f "$work"/split-*.pdf

# vbkconsole's options: layout, page breaks kept, UTF-8, LF.
cat > "$work/config/Kestrelmoor/Verbatik/verbatik.ini" <<EOF
[Options]
KeepOriginalLayout=1
NoPageBreaks=0
OutputEncoding=2
EOL=1
MaxLineLength=0
ProduceSimpleHTML=0
IncludeSubFolders=0
DestinationFolderPath=$work/out/
EOF
export XDG_CONFIG_HOME=$work/config

# ---- measuring --------------------------------------------------------------------

# measure CMD...: runs CMD $runs times after one warm-up run; sets $median
# (seconds) and $peak (KiB, the largest process of any run).
measure() {
  local i times=() t m
  "$@" >/dev/null 2>&1 || true
  peak=0
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r t m < <(tail -n 1 "$work/time")
    times+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
}

row() {  # name median peak reference
  awk -v n="$1" -v t="$2" -v m="$3" -v r="$4" \
    'BEGIN {printf "  %-22s %9.3f s %9.1f MiB %9.2f x\n", n, t, m / 1024, (r > 0 ? t / r : 0)}'
}

header() {
  echo
  echo "$1"
  printf '  %-22s %11s %13s %11s\n' tool "median" "peak memory" "vs pdftotext"
}

loop_pdftotext() { for f in "$1"/*.pdf; do pdftotext -layout "$f" "$2/$(basename "$f" .pdf).txt"; done; }
loop_mutool() { for f in "$1"/*.pdf; do mutool draw -q -F txt -o "$2/$(basename "$f" .pdf).txt" "$f"; done; }
export -f loop_pdftotext loop_mutool

echo "Conversion benchmark: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg); $runs runs each, medians of wall time."

header "(a) $(basename "$long"), $pages pages, layout mode"
measure pdftotext -layout "$long" "$work/out/ref.txt"
ref=$median; row "pdftotext -layout" "$median" "$peak" "$ref"
measure mutool draw -q -F txt -o "$work/out/mutool.txt" "$long"
row "mutool draw -F txt" "$median" "$peak" "$ref"
measure "$vbk" "$long" "$work/out/"
row "vbkconsole" "$median" "$peak" "$ref"
pdftotext -layout -enc UTF-8 "$long" "$work/reference.txt"
"$vbk" "$long" "$work/out/"
if cmp -s "$work/reference.txt" "$work/out/$(basename "$long" .pdf).txt"; then
  echo "  vbkconsole's text is byte-identical to pdftotext -layout -enc UTF-8"
else
  echo "  vbkconsole's text DIFFERS from pdftotext -layout -enc UTF-8"
fi

header "(b) $small_count small documents (one page each), layout mode"
measure bash -c 'loop_pdftotext "$0" "$1"' "$work/small" "$work/out"
ref=$median; row "pdftotext -layout, loop" "$median" "$peak" "$ref"
measure bash -c 'loop_mutool "$0" "$1"' "$work/small" "$work/out"
row "mutool draw, loop" "$median" "$peak" "$ref"
measure "$vbk" "$work/small/" "$work/out/"
row "vbkconsole on the folder" "$median" "$peak" "$ref"
"$vbk" "$work/small/" "$work/out/"
echo "  vbkconsole wrote $(ls "$work/out" | wc -l) text files"

# ---- (c) in-process against local server -------------------------------------------

[ -x "$build/lib/verbatik/vbkhost" ] || skip "no local-server host in $build"

# One registry per form of the same component. Runs alternate, so a change in the
# machine's load hits both alike; the CPU time includes the host, which vbkconsole waits for.
for kind in library server; do
  mkdir -p "$work/registry-$kind"
  printf '[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=%s\nPath=%s\n' "$kind" \
    "$build/lib/verbatik/libpagemill.so" > "$work/registry-$kind/PAGEMILL.PAGEMILLCtrl.component"
done

# Bash's own timer: milliseconds, children included (the host is vbkconsole's child).
timed() {  # kind times-file
  rm -rf "$work/out" && mkdir -p "$work/out"
  local TIMEFORMAT='%3R %3U %3S'
  { time VBK_COMPONENT_REGISTRY="$work/registry-$1" "$vbk" "$work/small/" "$work/out/" >/dev/null 2>&1; } 2>>"$2"
}

median_of() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

pairs=$((runs * 4))
timed library /dev/null
timed server /dev/null
for ((i = 0; i < pairs; i++)); do
  timed library "$work/library.times"
  timed server "$work/server.times"
done
for kind in library server; do
  read -r "wall_$kind" < <(awk '{print $1}' "$work/$kind.times" | median_of)
  read -r "cpu_$kind" < <(awk '{print $2 + $3}' "$work/$kind.times" | median_of)
done
[ "$(ls "$work/out" | wc -l)" = "$small_count" ] || echo "  the local server wrote $(ls "$work/out" | wc -l) of $small_count text files"

echo
echo "(c) $small_count small documents: the component in-process and as a local server, $pairs runs each"
printf '  %-22s %11s %11s\n' component "wall median" "CPU median"
printf '  %-22s %9.3f s %9.3f s\n' "in-process" "$wall_library" "$cpu_library"
printf '  %-22s %9.3f s %9.3f s\n' "local server" "$wall_server" "$cpu_server"
awk -v w0="$wall_library" -v w1="$wall_server" -v c0="$cpu_library" -v c1="$cpu_server" 'BEGIN {
  printf "  local-server overhead: %+.1f %% wall time, %+.1f %% CPU time (target: at most 5 %%)\n",
         (w1 / w0 - 1) * 100, (c1 / c0 - 1) * 100 }'
