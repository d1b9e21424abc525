#!/bin/bash
# Conversion in the windowed program against vbkconsole, with the real PAGEMILL:
# both with documents in flight (as many as cores):
#   (a) 200 one-page documents (pages of a real manual): the main window
#       (offscreen) from its Convert command to the final message, against
#       vbkconsole on the same folder, in alternating runs; medians.
#       Target: window <= 1.1 x vbkconsole.
#   (a2) the same with 2,000 one-page documents (the manual's pages again, under
#       other names). Target: window <= 1.1 x vbkconsole.
#   (b) one document of 1,000+ pages (the manual four times) in the window: the
#       longest gap between two handled window events (ticks of a 5 ms timer)
#       and whether the progress bar moves inside the document.
#       Target: <= 100 ms.
#   (c) that document alone, window against vbkconsole (page-parallel extraction
#       inside it keeps working).
#   (d) a mixed job, that document and 50 one-page documents.
#       Target: window <= 1.2 x vbkconsole.
# Usage: bench/convert-bench.sh [build-dir]
# Environment: BENCH_RUNS (default 5), BENCH_DOC (a PDF of 200+ pages to use),
#              BENCH_INSTALL=0 to never install the documentation package,
#              BENCH_SMALL_ONLY=1 to run (a) and (a2) alone.
# Run it under `taskset -c 0,1` to measure on two cores: both programs take the
# cores they may use from their affinity.
# The documents come from Debian's gnuplot-doc (installed here when missing and
# run as root), or BENCH_DOC; nothing is kept after the run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
cd "$here/.."
build=$(built_tree "${1:-build}" vbk-convert-bench vbkconsole pagemill vbkhost)
runs=${BENCH_RUNS:-5}
small_count=200

for tool in qpdf pdfinfo; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done

manual=$(find_manual || true)
[ -n "$manual" ] || skip "no manual: install gnuplot-doc or set BENCH_DOC"
pages=$(pdfinfo "$manual" 2>/dev/null | awk '/^Pages:/ {print $2}')
[ "${pages:-0}" -ge "$small_count" ] || skip "$manual has only ${pages:-0} pages"

work=$(mktemp -d "${TMPDIR:-/tmp}/vbkconvert.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/many" "$work/long" "$work/mixed" "$work/out"

qpdf --split-pages=1 "$manual" "$work/split-%d.pdf"
mapfile -t split < <(printf '%s\n' "$work"/split-*.pdf | sort -V)
many_count=2000
for ((i = 0; i < many_count; i++)); do
  cp "${split[$((i % ${#split[@]}))]}" "$work/many/page-$((i / ${#split[@]}))-$(basename "${split[$((i % ${#split[@]}))]}")"
done
mv "${split[@]:0:$small_count}" "$work/small/"
rm -f "$work"/split-*.pdf
# A document of four times the manual's pages.
qpdf --empty --pages "$manual" "$manual" "$manual" "$manual" -- "$work/long/long.pdf"
long_pages=$(pdfinfo "$work/long/long.pdf" | awk '/^Pages:/ {print $2}')
cp "$work/long/long.pdf" "$work/mixed/"
for f in $(printf '%s\n' "$work"/small/*.pdf | sort -V | head -n 50); do cp "$f" "$work/mixed/"; done

# One settings file for both programs: layout, UTF-8, LF, into the out folder.
write_settings "$work/config" SaveCurrentJobOnExit=0 IncludeSubFolders=0 KeepOriginalLayout=1 NoPageBreaks=0 \
  OutputEncoding=2 EOL=1 MaxLineLength=0 ProduceSimpleHTML=0 DestinationFolderPath="$work/out/" \
  DestinationFolderSameAsPDF=0
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen

# Bash's own clock, read without starting a process: a date(1) at each end
# would add its start-up, a millisecond or two, to every figure.
now() { now=${EPOCHREALTIME/[^0-9]/.}; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {print b - a}'; }

echo "Conversion in the window: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $runs alternating rounds, medians"

# window_vs_console LABEL FOLDER TARGET: alternating rounds of the window's job and
# vbkconsole on folder; medians and their ratio.
window_vs_console() {
  local label=$1 folder=$2 target=$3 r start line
  local window_run=() window_process=() console_process=()
  fresh; "$build/bin/vbkconsole" "$folder" "$work/out/" >/dev/null 2>&1 || true  # warm the cache
  for ((r = 0; r < runs; r++)); do
    fresh
    now && start=$now
    line=$("$build/bin/vbk-convert-bench" job "$folder" 2>/dev/null | grep '^window:' || true)
    now && window_process+=("$(elapsed "$start" "$now")")
    window_run+=("$(echo "$line" | sed 's/.*, \([0-9.]*\) s from Convert.*/\1/')")
    written_window=$(ls "$work/out" | wc -l)
    fresh
    now && start=$now
    "$build/bin/vbkconsole" "$folder" "$work/out/" >/dev/null 2>&1 || true
    now && console_process+=("$(elapsed "$start" "$now")")
    written_console=$(ls "$work/out" | wc -l)
  done
  echo
  echo "$label"
  echo "  last round: $line"
  echo "  text files written: window $written_window, vbkconsole $written_console"
  local w wp c
  w=$(median "${window_run[@]}")
  wp=$(median "${window_process[@]}")
  c=$(median "${console_process[@]}")
  printf '  window, Convert to final message  %8.3f s   (runs: %s)\n' "$w" "${window_run[*]}"
  printf '  window program, whole process     %8.3f s\n' "$wp"
  printf '  vbkconsole, whole process         %8.3f s   (runs: %s)\n' "$c" "${console_process[*]}"
  awk -v w="$w" -v wp="$wp" -v c="$c" -v t="$target" 'BEGIN {
    printf "  window / vbkconsole: %.2f x (target %s); whole processes: %.2f x\n", w / c, t, wp / c }'
}
fresh() { rm -rf "$work/out" && mkdir -p "$work/out"; }

# ---- (a) ----------------------------------------------------------------------------
window_vs_console "(a) $small_count one-page documents of $(basename "$manual"), layout, UTF-8, LF" \
  "$work/small/" "<= 1.1"
window_vs_console "(a2) $many_count one-page documents of $(basename "$manual"), layout, UTF-8, LF" \
  "$work/many/" "<= 1.1"
if [ "${BENCH_SMALL_ONLY:-0}" = 1 ]; then
  echo
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

# ---- (b) ----------------------------------------------------------------------------
echo
echo "(b) one document of $long_pages pages in the window, 5 ms timer"
for ((r = 0; r < 3; r++)); do
  fresh
  "$build/bin/vbk-convert-bench" gap "$work/long/" 2>/dev/null | sed 's/^/  /'
done

# ---- (c), (d) -----------------------------------------------------------------------
window_vs_console "(c) one document of $long_pages pages" "$work/long/" "none: page-parallel inside it"
window_vs_console "(d) one document of $long_pages pages and 50 one-page documents" "$work/mixed/" "<= 1.2"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
