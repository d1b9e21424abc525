#!/bin/bash
# Reading text against its truth: LaTeX articles at one to three columns made
# from licence texts, scored for Verbatik (Keep Original Layout off), plain
# pdftotext and mutool side by side; then the cost of the reading order
# against poppler's own over the same pages.
# Usage: bench/reading-bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
command -v pdflatex >/dev/null || skip "pdflatex is missing (texlive-latex-base)"
command -v mutool >/dev/null || skip "mutool is missing (mupdf-tools)"
build=$(built_tree "${1:-build}" vbkconsole vbkhost pagemill) || die "the build failed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 bench/reading/make_docs.py "$work/docs"
write_settings "$work/config" KeepOriginalLayout=0 OutputEncoding=2 EOL=1 NoPageBreaks=0
printf '%-20s %-9s %s\n' document tool figures
for pdf in "$work"/docs/*.pdf; do
  name=$(basename "$pdf" .pdf)
  truth="$work/docs/$name.truth.json"
  pdftotext -enc UTF-8 "$pdf" "$work/$name.pdftotext.txt"
  mutool draw -q -F txt -o "$work/$name.mutool.txt" "$pdf" 2>/dev/null
  XDG_CONFIG_HOME="$work/config" "$build/bin/vbkconsole" "$pdf" "$work/$name.verbatik.txt"
  for tool in verbatik pdftotext mutool; do
    printf '%-20s %-9s %s\n' "$name" "$tool" \
      "$(python3 bench/reading/score.py "$truth" "$work/$name.$tool.txt" "$work/$name.pdftotext.txt")"
  done
done
# The share of the host's CPU samples that the reading order takes (its own
# functions and the sorts they call) on a long document, where perf is there.
doc=${BENCH_DOC:-/usr/share/doc/octave/octave.pdf}
if command -v perf >/dev/null && [ -f "$doc" ]; then
  XDG_CONFIG_HOME="$work/config" perf record -q -o "$work/perf.data" -- \
    "$build/bin/vbkconsole" "$doc" "$work/long.txt" >/dev/null 2>&1 || true
  share=$(perf report -i "$work/perf.data" --no-children --sort symbol 2>/dev/null | grep '%' |
    grep -E 'pagemill::(PageWords|ReadingText|\(anonymous namespace\)::(Reader|Lines|Slabs|OpenColumns|Intersect|Median|MedianSize|Trimmed|TrailingHyphen|FirstChar))|lambda.*pagemill::\(anonymous namespace\)::(Lines|Slabs|OpenColumns|Reader)' |
    awk '{s += $1} END {print s + 0}')
  echo "reading order: ${share}% of the CPU samples converting $(basename "$doc")"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
