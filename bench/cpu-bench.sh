#!/bin/bash
# What a conversion costs in CPU, wall time and memory, and which step gives what:
#   (a) each long document (the octave and gnuplot manuals), layout mode:
#       pdftotext -layout, mutool draw -F txt, and vbkconsole as built, with
#       poppler inflating the streams itself (PAGEMILL_FAST_INFLATE=0), with
#       mimalloc preloaded (to see whether an allocator pays; not used otherwise),
#       and (BENCH_BASELINE) the vbkconsole of another build, taking turns round
#       by round;
#   (b) 200 one-page documents: the same vbkconsole forms on the folder.
# Prints medians of wall and CPU time (user + system of the process and its
# children: vbkconsole and its component host), the peak memory of the largest
# process, and ratios to the first tool, all from the same rounds; checks that
# the text is pdftotext's byte for byte.
#
# Usage: bench/cpu-bench.sh [build-dir]     (default: ./build beside this folder)
# Environment: BENCH_RUNS (default 5), BENCH_BASELINE (a build folder of the
#              version to compare with), BENCH_DOCS (PDFs to use instead of the
#              manuals), BENCH_INSTALL=0 to never install the manuals' packages.
# Rounds alternate, so a change in the machine's load hits every form alike; the
# load average is printed before and after.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
cd "$here/.."
build=$(built_tree "${1:-build}" vbkconsole pagemill vbkhost)
runs=${BENCH_RUNS:-5}
small_count=200

for tool in pdftotext mutool qpdf pdfinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
[ -x /usr/bin/time ] || skip "/usr/bin/time (Debian package time) is not installed"

# ---- the documents ----------------------------------------------------------------

manuals=(/usr/share/doc/octave/octave.pdf /usr/share/doc/gnuplot/gnuplot.pdf)
if [ -z "${BENCH_DOCS:-}" ] && [ "${BENCH_INSTALL:-1}" != 0 ] && [ "$(id -u)" = 0 ] &&
   { [ ! -f "${manuals[0]}" ] || [ ! -f "${manuals[1]}" ]; }; then
  echo "bench: installing octave-doc and gnuplot-doc for their manuals"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends octave-doc gnuplot-doc >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null 2>&1 &&
      apt-get install -y -qq --no-install-recommends octave-doc gnuplot-doc >/dev/null 2>&1; } || true
fi
docs=()
for doc in ${BENCH_DOCS:-${manuals[*]}}; do [ -f "$doc" ] && docs+=("$doc"); done
[ "${#docs[@]}" -gt 0 ] || skip "no long PDF: install octave-doc or gnuplot-doc, or set BENCH_DOCS"

work=$(mktemp -d "${TMPDIR:-/tmp}/vbkcpu.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/out"

# The small documents are single pages of the last manual, fonts and all.
qpdf --split-pages=1 "${docs[-1]}" "$work/split-%d.pdf"
mapfile -t split < <(printf '%s\n' "$work"/split-*.pdf | sort -V)
[ "${#split[@]}" -ge "$small_count" ] || skip "${docs[-1]} has fewer than $small_count pages"
mv "${split[@]:0:$small_count}" "$work/small/"
rm -f "$work"/split-*.pdf

write_settings "$work/config" KeepOriginalLayout=1 NoPageBreaks=0 OutputEncoding=2 EOL=1 MaxLineLength=0 \
  ProduceSimpleHTML=0 IncludeSubFolders=0 "DestinationFolderPath=$work/out/"
export XDG_CONFIG_HOME=$work/config

registry() {  # folder-with-the-component registry-folder
  mkdir -p "$2"
  printf '[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=%s\n' "$1/libpagemill.so" \
    > "$2/PAGEMILL.PAGEMILLCtrl.component"
}
registry "$build/lib/verbatik" "$work/registry-built"
if [ -n "${BENCH_BASELINE:-}" ]; then
  baseline=$(cd "$BENCH_BASELINE" && pwd)
  [ -x "$baseline/bin/vbkconsole" ] || skip "no vbkconsole in $baseline"
  registry "$baseline/lib/verbatik" "$work/registry-baseline"
fi
export work build baseline

# ---- measuring ----------------------------------------------------------------------

declare -A med_t=()  # median wall time of each label of the last comparison

# compare TITLE LABEL=COMMAND...: a warm-up each, then $runs rounds taking turns;
# ratios are to the first entry.
compare() {
  local title=$1 entry r ref_t=0 ref_c=0 ref_m=0
  shift
  declare -A times=() cpus=() peaks=()
  echo
  echo "$title"
  alternate_rounds "$@"
  printf '  %-36s %9s %9s %11s %8s %8s %8s\n' "" "wall" "CPU" "peak" "wall x" "CPU x" "peak x"
  for entry in "$@"; do
    # shellcheck disable=SC2086
    t=$(median ${times[$entry]})
    # shellcheck disable=SC2086
    c=$(median ${cpus[$entry]})
    m=${peaks[$entry]}
    [ "$ref_t" = 0 ] && { ref_t=$t; ref_c=$c; ref_m=$m; }
    med_t[${entry%%=*}]=$t
    awk -v n="${entry%%=*}" -v t="$t" -v c="$c" -v m="$m" -v rt="$ref_t" -v rc="$ref_c" -v rm="$ref_m" 'BEGIN {
      printf "  %-36s %7.3f s %7.3f s %7.1f MiB %7.2f x %7.2f x %7.2f x\n", n, t, c, m / 1024, t / rt, c / rc, m / rm }'
  done
}

vbk() {  # registry [environment...] -- arguments; prints the command
  local reg=$1 console=$build/bin/vbkconsole
  shift
  [ "$reg" = baseline ] && console=$baseline/bin/vbkconsole
  echo "env VBK_COMPONENT_REGISTRY=$work/registry-$reg $* $console"
}
all_on=$(vbk built)
no_inflate=$(vbk built PAGEMILL_FAST_INFLATE=0)
forms=("vbkconsole, every step=$all_on" "  poppler inflates (no fast inflate)=$no_inflate")
mimalloc=/usr/lib/x86_64-linux-gnu/libmimalloc.so.2
[ -f "$mimalloc" ] && forms+=("  mimalloc preloaded=$(vbk built LD_PRELOAD=$mimalloc)")
[ -n "${baseline:-}" ] && forms+=("  baseline build=$(vbk baseline)")

echo "CPU benchmark: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "load before: $(uptime | sed 's/.*load average/load average/'); $runs alternating rounds, medians"

for doc in "${docs[@]}"; do
  pages=$(pdfinfo "$doc" 2>/dev/null | awk '/^Pages:/ {print $2}')
  name=$(basename "$doc" .pdf)
  entries=("pdftotext -layout=pdftotext -layout $doc $work/out/p.txt"
           "mutool draw -F txt=mutool draw -q -F txt -o $work/out/m.txt $doc")
  for f in "${forms[@]}"; do entries+=("${f%%=*}=${f#*=} $doc $work/out/"); done
  compare "(a) $name.pdf, $pages pages, layout mode (ratios to pdftotext)" "${entries[@]}"
  # The text: pdftotext's, with the fast steps and without.
  pdftotext -layout -enc UTF-8 "$doc" "$work/reference.txt"
  for f in "${forms[@]}"; do
    rm -rf "$work/out" && mkdir -p "$work/out"
    ${f#*=} "$doc" "$work/out/" >/dev/null 2>&1 || true
    if cmp -s "$work/reference.txt" "$work/out/$name.txt"; then
      echo "  text identical to pdftotext -layout -enc UTF-8: ${f%%=*}"
    else
      echo "  text DIFFERS from pdftotext -layout -enc UTF-8: ${f%%=*}"
    fi
  done
  awk -v v="${med_t[vbkconsole, every step]}" -v m="${med_t[mutool draw -F txt]}" \
    'BEGIN {printf "  vbkconsole (every step) against mutool draw -F txt: %.2f x wall\n", v / m}'
done

entries=()
for f in "${forms[@]}"; do entries+=("${f%%=*}=${f#*=} $work/small/ $work/out/"); done
compare "(b) $small_count one-page documents (pages of $(basename "${docs[-1]}")), layout mode (ratios to every step on)" \
  "${entries[@]}"
echo "  text files written by the last: $(find "$work/out" -name '*.txt' | wc -l)"

echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"
