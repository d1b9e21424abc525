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
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
