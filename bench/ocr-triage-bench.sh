#!/bin/bash
# OCR only where there is writing: a set of 117 documents made by make_ocr_set.py
# (photographs, shadings and gradients, vector drawings and charts, logos, forms
# with a few words, born-digital text; scans of English at 150-600 dpi, of
# Russian and Greek), converted one process per document as a user's loop does:
#   (1) the documents without scanned writing: CPU of vbkconsole with OCR on and
#       off against pdftotext's; each page without text and with ink what the
#       look at it costs (on - off); the text of those pages (none, or a list);
#  (1b) the same documents as one folder, one vbkconsole run and one vbkbatch run;
#   (2) the scans: CPU per page against pdftoppm -r 300 -gray + tesseract
#       (OMP_THREAD_LIMIT=1), word recall of both against the words printed;
#   (3) Russian and Greek scans read with English alone (no text wanted) and
#       with eng+rus+ell (their words wanted);
#   (4) the fixed cost: a one-page text document 100 times, CPU per process
#       against pdftotext's, and the libraries the host loads.
# Goals: (1) <= 1.5x pdftotext with OCR on, <= 1.1x off, <= 30 ms a page, no
# text; (2) <= 0.5x, recall >= 0.95; (3) no text, then recall >= 0.95.
# Rounds alternate; medians are printed with the cores and the load.
#
# Usage: bench/ocr-triage-bench.sh [build-dir]   (default: ./build beside this folder)
# Environment: BENCH_RUNS (rounds, 3), BENCH_SET (a set made before, kept).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
vbk=$build/bin/vbkconsole
runs=${BENCH_RUNS:-3}

[ -x "$vbk" ] || die "no $vbk; build first (cmake --build build)"
for tool in python3 convert pdflatex pdftoppm pdftotext pdfinfo img2pdf tesseract; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/bin/time ] || skip "/usr/bin/time (Debian package time) is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/vbktriage.XXXXXX")
trap 'rm -rf "$work"' EXIT
set_dir=${BENCH_SET:-$work/set}
[ -d "$set_dir/scans" ] || python3 "$here/make_ocr_set.py" "$set_dir"

write_settings "$work/config" KeepOriginalLayout=0 NoPageBreaks=0 OutputEncoding=2 EOL=1 MaxLineLength=0 \
  ProduceSimpleHTML=0 IncludeSubFolders=0 DestinationFolderPath=
export XDG_CONFIG_HOME=$work/config

# registry NAME PAGEMILL-KEYS...: a registry folder whose PAGEMILL has these settings.
registry() {
  local dir=$work/registry-$1
  shift
  mkdir -p "$dir"
  { printf '[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=%s\n[PageMill]\n' \
      "$build/lib/verbatik/libpagemill.so"; printf '%s\n' "$@"; } > "$dir/PAGEMILL.PAGEMILLCtrl.component"
}
registry on Ocr=1 OcrLanguages=eng
registry off Ocr=0
registry all Ocr=1 OcrLanguages=eng+rus+ell

nowriting=("$set_dir"/nowriting/*.pdf)
english=("$set_dir"/scans/eng*.pdf)
others=("$set_dir"/scans/rus*.pdf "$set_dir"/scans/ell*.pdf)
pages() { local n=0 f; for f in "$@"; do n=$((n + $(pdfinfo "$f" | awk '/^Pages:/ {print $2}'))); done; echo $n; }

# Each command converts every document named in the file $2 into $work/out.
printf '%s\n' "${nowriting[@]}" > "$work/nowriting.list"
printf '%s\n' "${english[@]}" > "$work/english.list"
printf '%s\n' "${others[@]}" > "$work/others.list"
vbk_each() { echo "while read -r f; do VBK_COMPONENT_REGISTRY=$work/registry-$1 $vbk \"\$f\" $work/out/; done < $2"; }
pdftotext_each() { echo "while read -r f; do pdftotext \"\$f\" $work/out/\$(basename \"\$f\" .pdf).txt; done < $1"; }
by_hand_each() {
  echo "while read -r f; do b=$work/out/\$(basename \"\$f\" .pdf); pdftoppm -r 300 -gray \"\$f\" \$b;" \
    "for p in \$b-*.pgm; do OMP_THREAD_LIMIT=1 tesseract \$p stdout 2>/dev/null; done > \$b.txt; rm -f \$b-*.pgm; done < $1"
}

# recall TRUTH TEXT: the share of the words printed found in the text (a multiset, case ignored).
recall() {
  python3 - "$1" "$2" <<'EOF'
import collections, re, sys, unicodedata
# NFKC: Tesseract writes the micro sign for Greek mu, and such.
words = lambda path: re.findall(r"\w+", unicodedata.normalize("NFKC", open(path, encoding="utf-8", errors="replace").read()).lower())
truth, got = collections.Counter(words(sys.argv[1])), collections.Counter(words(sys.argv[2]))
print("%.3f" % (sum((truth & got).values()) / max(1, sum(truth.values()))))
EOF
}
# texts_recall LIST: the mean recall of the texts in $work/out against each document's .truth.
texts_recall() {
  local f sum=0 n=0
  while read -r f; do
    sum=$(awk -v a="$sum" -v b="$(recall "${f%.pdf}.truth" "$work/out/$(basename "$f" .pdf).txt")" 'BEGIN {print a + b}')
    n=$((n + 1))
  done < "$1"
  awk -v s="$sum" -v n="$n" 'BEGIN {printf "%.3f", s / n}'
}

echo "cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg) (other work may share the machine)"
echo "set: ${#nowriting[@]} documents without scanned writing ($(pages "${nowriting[@]}") pages)," \
  "${#english[@]} English scans ($(pages "${english[@]}") pages), ${#others[@]} Russian and Greek scans"

# ---- (1) documents without scanned writing ----
declare -A times cpus peaks
alternate_rounds "pdftotext=$(pdftotext_each "$work/nowriting.list")" \
  "ocr-on=$(vbk_each on "$work/nowriting.list")" "ocr-off=$(vbk_each off "$work/nowriting.list")"
p=$(median ${cpus["pdftotext=$(pdftotext_each "$work/nowriting.list")"]})
on=$(median ${cpus["ocr-on=$(vbk_each on "$work/nowriting.list")"]})
off=$(median ${cpus["ocr-off=$(vbk_each off "$work/nowriting.list")"]})
# The pages the look is for: no text of their own, but ink.
inked=0
rm -rf "$work/out" && mkdir -p "$work/out"
bash -c "$(vbk_each on "$work/nowriting.list")" >/dev/null 2>&1
garbage=()
for f in "${nowriting[@]}"; do
  n=$(pdfinfo "$f" | awk '/^Pages:/ {print $2}')
  for ((i = 1; i <= n; i++)); do
    [ -z "$(pdftotext -f $i -l $i "$f" - | tr -d ' \n\f')" ] && inked=$((inked + 1))
  done
  [ -z "$(pdftotext "$f" - | tr -d ' \n\f')" ] && [ -n "$(tr -d ' \n\f' < "$work/out/$(basename "$f" .pdf).txt")" ] &&
    garbage+=("$(basename "$f")")
done
echo "(1) without scanned writing, CPU s (median of $runs): pdftotext $p, OCR on $on, OCR off $off"
awk -v p="$p" -v on="$on" -v off="$off" -v n="$inked" 'BEGIN {
  printf "    OCR on / pdftotext %.2f (goal <= 1.5), OCR off / pdftotext %.2f (goal <= 1.1)\n", on / p, off / p
  printf "    %d pages without text but with ink: %.1f ms CPU each to look at (on - off; goal <= 30)\n", n, (on - off) * 1000 / n }'
echo "    pages without writing that gave text: ${#garbage[@]} ${garbage[*]:-}"

# ---- (1b) the same documents as one folder, as a corpus is converted ----
# One vbkconsole run on the folder and one vbkbatch run, against pdftotext per document as above.
folder_run() { echo "VBK_COMPONENT_REGISTRY=$work/registry-$1 $2 >/dev/null"; }
console_folder() { folder_run "$1" "$vbk $set_dir/nowriting/ $work/out/"; }
batch_folder() { folder_run "$1" "$build/bin/vbkbatch $set_dir/nowriting -o $work/out"; }
unset times cpus peaks
declare -A times cpus peaks
alternate_rounds "pdftotext=$(pdftotext_each "$work/nowriting.list")" \
  "console-on=$(console_folder on)" "console-off=$(console_folder off)" \
  "batch-on=$(batch_folder on)" "batch-off=$(batch_folder off)"
p=$(median ${cpus["pdftotext=$(pdftotext_each "$work/nowriting.list")"]})
folder_ratio() { awk -v c="$(median ${cpus["$1=$2"]})" -v p="$p" 'BEGIN {printf "%.2f", c / p}'; }
echo "(1b) the same ${#nowriting[@]} documents as one folder, CPU / pdftotext per document (pdftotext $p s):"
echo "    vbkconsole on the folder: OCR on $(folder_ratio console-on "$(console_folder on)")," \
  "OCR off $(folder_ratio console-off "$(console_folder off)");" \
  "vbkbatch: OCR on $(folder_ratio batch-on "$(batch_folder on)"), OCR off $(folder_ratio batch-off "$(batch_folder off)")"

# ---- (2) English scans ----
unset times cpus peaks
declare -A times cpus peaks
alternate_rounds "by-hand=$(by_hand_each "$work/english.list")" "vbk=$(vbk_each on "$work/english.list")"
scan_pages=$(pages "${english[@]}")
h=$(median ${cpus["by-hand=$(by_hand_each "$work/english.list")"]})
v=$(median ${cpus["vbk=$(vbk_each on "$work/english.list")"]})
rm -rf "$work/out" && mkdir -p "$work/out"
bash -c "$(by_hand_each "$work/english.list")" >/dev/null 2>&1
hand_recall=$(texts_recall "$work/english.list")
rm -rf "$work/out" && mkdir -p "$work/out"
bash -c "$(vbk_each on "$work/english.list")" >/dev/null 2>&1
vbk_recall=$(texts_recall "$work/english.list")
awk -v h="$h" -v v="$v" -v n="$scan_pages" -v hr="$hand_recall" -v vr="$vbk_recall" 'BEGIN {
  printf "(2) %d scanned pages, CPU per page: pdftoppm + tesseract %.2f s (recall %s), vbkconsole %.2f s (recall %s)\n", n, h / n, hr, v / n, vr
  printf "    vbkconsole / by hand %.2f (goal <= 0.5)\n", v / h }'

# ---- (3) other scripts ----
rm -rf "$work/out" && mkdir -p "$work/out"
bash -c "$(vbk_each on "$work/others.list")" >/dev/null 2>&1
with_text=0
for f in "${others[@]}"; do
  [ -n "$(tr -d ' \n\f' < "$work/out/$(basename "$f" .pdf).txt")" ] && with_text=$((with_text + 1))
done
rm -rf "$work/out" && mkdir -p "$work/out"
bash -c "$(vbk_each all "$work/others.list")" >/dev/null 2>&1
echo "(3) ${#others[@]} Russian and Greek scans: with OcrLanguages=eng $with_text gave text (goal 0);" \
  "with eng+rus+ell recall $(texts_recall "$work/others.list") (goal >= 0.95)"

# ---- (4) fixed cost per process ----
one=$work/one.pdf
cp "${nowriting[0]%/*}/text00.pdf" "$one"
for ((i = 0; i < 100; i++)); do echo "$one"; done > "$work/one.list"
unset times cpus peaks
declare -A times cpus peaks
alternate_rounds "pdftotext=$(pdftotext_each "$work/one.list")" "vbk=$(vbk_each on "$work/one.list")"
p=$(median ${cpus["pdftotext=$(pdftotext_each "$work/one.list")"]})
v=$(median ${cpus["vbk=$(vbk_each on "$work/one.list")"]})
rm -rf "$work/ld" && mkdir -p "$work/ld" "$work/out"
LD_DEBUG=libs LD_DEBUG_OUTPUT=$work/ld/trace VBK_COMPONENT_REGISTRY=$work/registry-on "$vbk" "$one" "$work/out/" >/dev/null 2>&1
host_libraries=$(grep -l "libpagemill" "$work"/ld/trace.* | head -n 1 | xargs grep -c "calling init:" || echo "?")
pdftotext_libraries=$(LD_DEBUG=libs pdftotext "$one" /dev/null 2>&1 | grep -c "calling init:")
awk -v p="$p" -v v="$v" 'BEGIN {
  printf "(4) a one-page text document, 100 processes: CPU per process pdftotext %.1f ms, vbkconsole with its host %.1f ms (%.2fx)\n", p * 10, v * 10, v / p }'
echo "    libraries initialised: the host $host_libraries, pdftotext $pdftotext_libraries"
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
