#!/bin/bash
# Conversion benchmark: vbkconsole against pdftotext -layout and mutool on
#   (a) one long document (300 pages or more), layout mode, and
#   (b) a folder of 200 small documents: vbkconsole once on the folder, the
#       peers once per file.
# Prints the median wall time, the peak memory, the ratio to pdftotext and the
# median CPU time; then
#   (c) the 200 small documents with the component in-process against the
#       component as a local server (vbkconsole's default), in alternating runs.
# The wall times need an otherwise idle machine: with other work on the cores,
# page-parallel extraction has no free core to use.
#
# Usage: bench/run.sh [build-dir]     (default: ./build beside this folder)
# Environment: BENCH_RUNS (default 5), BENCH_DOC (a PDF of 300+ pages to use),
#              BENCH_INSTALL=0 to never install the documentation package,
#              BENCH_WAIT_IDLE=<seconds> to wait, up to that long, for the
#              cores to be idle before each comparison (on a shared machine).
# The documents come from Debian's gnuplot-doc (installed here when missing
# and run as root), or BENCH_DOC; nothing is kept after the run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
vbk=$build/bin/vbkconsole
runs=${BENCH_RUNS:-5}
small_count=200

[ -x "$vbk" ] || die "no $vbk; build first (cmake --build build)"
[ -f "$build/lib/verbatik/libpagemill.so" ] || die "the PAGEMILL component is not built in $build"
for tool in pdftotext mutool qpdf pdfinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
[ -x /usr/bin/time ] || skip "/usr/bin/time (Debian package time) is not installed"

# ---- the documents ---------------------------------------------------------------

long=$(find_manual /usr/share/doc/octave/octave.pdf /usr/share/doc/octave-doc/octave.pdf || true)
[ -n "$long" ] || skip "no long PDF: install gnuplot-doc or octave-doc, or set BENCH_DOC"
pages=$(pdfinfo "$long" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "${pages:-0}" -ge "$small_count" ] || skip "$long has only ${pages:-0} pages"

work=$(mktemp -d "${TMPDIR:-/tmp}/vbkbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/out"

# The small documents are single pages of the long one, fonts and all.
qpdf --split-pages=1 "$long" "$work/split-%d.pdf"
mapfile -t split < <(printf '%s\n' "$work"/split-*.pdf | sort -V)
mv "${split[@]:0:$small_count}" "$work/small/"
rm -f "$work"/split-*.pdf

# vbkconsole's options: layout, page breaks kept, UTF-8, LF.
write_settings "$work/config" KeepOriginalLayout=1 NoPageBreaks=0 OutputEncoding=2 EOL=1 MaxLineLength=0 \
  ProduceSimpleHTML=0 IncludeSubFolders=0 DestinationFolderPath="$work/out/"
export XDG_CONFIG_HOME=$work/config

# ---- measuring --------------------------------------------------------------------

# What is timed; each runs in a fresh bash, so all pay the same start-up.
a_pdftotext() { pdftotext -layout "$long" "$work/out/pdftotext.txt"; }
a_mutool() { mutool draw -q -F txt -o "$work/out/mutool.txt" "$long"; }
a_vbkconsole() { "$vbk" "$long" "$work/out/"; }
b_pdftotext() { for f in "$work"/small/*.pdf; do pdftotext -layout "$f" "$work/out/$(basename "$f" .pdf).txt"; done; }
b_mutool() { for f in "$work"/small/*.pdf; do mutool draw -q -F txt -o "$work/out/$(basename "$f" .pdf).txt" "$f"; done; }
b_vbkconsole() { "$vbk" "$work/small/" "$work/out/"; }
export -f a_pdftotext a_mutool a_vbkconsole b_pdftotext b_mutool b_vbkconsole
export long work vbk

# Percentage of CPU time idle over the next two seconds.
idle_percent() {
  local a b
  read -r -a a < /proc/stat
  sleep 2
  read -r -a b < /proc/stat
  awk -v i1=$((a[4] + a[5])) -v i2=$((b[4] + b[5])) \
    -v t1=$((a[1] + a[2] + a[3] + a[4] + a[5] + a[6] + a[7] + a[8])) \
    -v t2=$((b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + b[7] + b[8])) \
    'BEGIN {print (t2 > t1) ? int(100 * (i2 - i1) / (t2 - t1)) : 100}'
}

wait_for_idle() {
  local limit=${BENCH_WAIT_IDLE:-0} waited=0 idle
  [ "$limit" -gt 0 ] || return 0
  idle=$(idle_percent)
  while [ "$waited" -lt "$limit" ] && [ "$idle" -lt 90 ]; do
    waited=$((waited + 2))
    idle=$(idle_percent)
  done
  echo "  (cores ${idle}% idle at the start, after waiting ${waited} s)"
}

# compare TITLE LABEL=FUNCTION...: one warm-up each, then $runs rounds in which
# the tools take turns (so a change in the machine's load hits all of them);
# the first tool is the reference.
compare() {
  local title=$1 entry r ref=0
  shift
  declare -A times=() cpus=() peaks=()
  echo
  echo "$title"
  wait_for_idle
  alternate_rounds "$@"
  printf '  %-26s %11s %13s %13s %11s\n' tool "median" "peak memory" "vs pdftotext" "CPU time"
  for entry in "$@"; do
    # shellcheck disable=SC2086
    t=$(median ${times[$entry]})
    # shellcheck disable=SC2086
    c=$(median ${cpus[$entry]})
    [ "$ref" = 0 ] && ref=$t
    awk -v n="${entry%%=*}" -v t="$t" -v m="${peaks[$entry]}" -v r="$ref" -v c="$c" \
      'BEGIN {printf "  %-26s %9.3f s %9.1f MiB %11.2f x %9.2f s\n", n, t, m / 1024, (r > 0 ? t / r : 0), c}'
  done
}

echo "Conversion benchmark: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds, medians of wall time."

compare "(a) $(basename "$long"), $pages pages, layout mode" \
  "pdftotext -layout=a_pdftotext" "mutool draw -F txt=a_mutool" "vbkconsole=a_vbkconsole"
pdftotext -layout -enc UTF-8 "$long" "$work/reference.txt"
rm -rf "$work/out" && mkdir -p "$work/out" && a_vbkconsole
if cmp -s "$work/reference.txt" "$work/out/$(basename "$long" .pdf).txt"; then
  echo "  vbkconsole's text is byte-identical to pdftotext -layout -enc UTF-8"
else
  echo "  vbkconsole's text DIFFERS from pdftotext -layout -enc UTF-8"
fi

compare "(b) $small_count small documents (single pages of it), layout mode" \
  "pdftotext -layout, per file=b_pdftotext" "mutool draw, per file=b_mutool" "vbkconsole on the folder=b_vbkconsole"
rm -rf "$work/out" && mkdir -p "$work/out" && b_vbkconsole
echo "  vbkconsole wrote $(find "$work/out" -name '*.txt' | wc -l) text files"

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

pairs=$((runs * 4))
timed library /dev/null
timed server /dev/null
for ((i = 0; i < pairs; i++)); do
  timed library "$work/library.times"
  timed server "$work/server.times"
done
for kind in library server; do
  # shellcheck disable=SC2046
  read -r "wall_$kind" < <(median $(awk '{print $1}' "$work/$kind.times"))
  # shellcheck disable=SC2046
  read -r "cpu_$kind" < <(median $(awk '{print $2 + $3}' "$work/$kind.times"))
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

echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
