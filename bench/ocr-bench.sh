#!/bin/bash
# Scanned-document benchmark: ten pages of a text manual rasterised at 150 dpi
# into an image-only PDF (a scan without a text layer), then read back
#   (a) by what a careful user scripts: pdftoppm -r 300 -gray, then tesseract
#       page by page with OMP_THREAD_LIMIT=1 (its own threading is several times
#       slower on two cores), and
#   (b) by vbkconsole, whose component reads the pages itself.
# Prints the wall time, CPU time and peak memory of each, and each one's word
# recall against the manual's own text layer (words as a multiset, letter case
# ignored). Goal: equal recall, (b) in at most 0.6 x the time of (a) on two cores.
# The load average is printed too: the cores may be shared.
#
# Usage: bench/ocr-bench.sh [build-dir]       (default: ./build beside this folder)
# Environment: BENCH_DOC (a text PDF; default Debian's gnuplot manual, installed
#              here when missing and run as root), BENCH_FIRST (first page, 21),
#              BENCH_PAGES (10), BENCH_RUNS (rounds, 1; the median is printed).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
vbk=$build/bin/vbkconsole
first=${BENCH_FIRST:-21}
count=${BENCH_PAGES:-10}
runs=${BENCH_RUNS:-1}

[ -x "$vbk" ] || die "no $vbk; build first (cmake --build build)"
for tool in pdftoppm pdftotext tesseract img2pdf python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/bin/time ] || skip "/usr/bin/time (Debian package time) is not installed"

doc=$(find_manual $(dpkg -L gnuplot-doc 2>/dev/null | grep '/gnuplot\.pdf$' || true) || true)
[ -n "$doc" ] || skip "no text PDF: install gnuplot-doc or set BENCH_DOC"
last=$((first + count - 1))

work=$(mktemp -d "${TMPDIR:-/tmp}/vbkocr.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/raster"

# The scan: grey pictures at 150 dpi, one per page, no text layer.
pdftoppm -r 150 -gray -f "$first" -l "$last" "$doc" "$work/raster/p"
img2pdf "$work"/raster/p-*.pgm -o "$work/scan.pdf" 2>/dev/null
pdftotext -f "$first" -l "$last" "$doc" "$work/truth.txt"
[ -z "$(pdftotext "$work/scan.pdf" - | tr -d ' \n\f')" ] || die "the scan has a text layer"

write_settings "$work/config" KeepOriginalLayout=0 NoPageBreaks=0 OutputEncoding=2 EOL=1 MaxLineLength=0 \
  ProduceSimpleHTML=0 IncludeSubFolders=0 DestinationFolderPath="$work/out/"
export XDG_CONFIG_HOME=$work/config

user_script() {
  local d=$work/user
  rm -rf "$d" && mkdir -p "$d"
  pdftoppm -r 300 -gray "$work/scan.pdf" "$d/p"
  for f in "$d"/p-*.pgm; do OMP_THREAD_LIMIT=1 tesseract "$f" stdout 2>/dev/null; done > "$work/user.txt"
}
vbkconsole_run() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  "$vbk" "$work/scan.pdf" "$work/out/" >/dev/null
  cp "$work/out/scan.txt" "$work/vbk.txt"
}
export -f user_script vbkconsole_run
export work vbk

# timed FUNCTION: prints "wall cpu peak-KiB".
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" bash -c "$1" >/dev/null 2>&1 || die "$1 failed"
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time"
}

recall() {
  python3 - "$work/truth.txt" "$1" <<'EOF'
import collections, re, sys
words = lambda path: re.findall(r"[a-z0-9]+", open(path, encoding="utf-8", errors="replace").read().lower())
truth, got = collections.Counter(words(sys.argv[1])), collections.Counter(words(sys.argv[2]))
print("%.3f" % (sum((truth & got).values()) / max(1, sum(truth.values()))))
EOF
}

echo "document: $(basename "$doc") pages $first-$last as a 150 dpi scan; $(nproc) cores"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
user_walls=() vbk_walls=()
for ((r = 1; r <= runs; r++)); do
  read -r uw uc um < <(timed user_script)
  read -r vw vc vm < <(timed vbkconsole_run)
  user_walls+=("$uw") vbk_walls+=("$vw")
  printf '  round %d: user script %6.1f s wall %6.1f s CPU %7d KiB | vbkconsole %6.1f s wall %6.1f s CPU %7d KiB\n' \
    "$r" "$uw" "$uc" "$um" "$vw" "$vc" "$vm"
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
uw=$(median "${user_walls[@]}")
vw=$(median "${vbk_walls[@]}")
echo "pdftoppm + tesseract: ${uw} s, word recall $(recall "$work/user.txt")"
echo "vbkconsole:           ${vw} s, word recall $(recall "$work/vbk.txt")"
awk -v u="$uw" -v v="$vw" 'BEGIN {printf "time ratio vbkconsole / user script: %.2f (goal <= 0.60)\n", v / u}'
