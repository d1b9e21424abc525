#!/bin/bash
# The window killed mid-run, then one more run into that folder. A job of 201
# documents, each with an older text beside it, converted by verbatik on its own
# Xvfb display with documents in flight; kill -9 SECONDS into the run. Then
# vbkconsole converts one document of that folder: the run that meets the killed
# window's hidden files. Prints what was left after the kill and after that run:
# hidden files, older texts whole, texts replaced by a whole new text, texts
# missing (moved aside), others (a partial text would be one).
# Usage: bench/window-kill.sh [build-dir] [seconds] [pages-per-document]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
seconds=${2:-1.5}
pages=${3:-400}
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || skip "needs Xvfb and xdotool"
work=$(mktemp -d "${TMPDIR:-/tmp}/vbkwindowkill.XXXXXX")
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/docs"
write_settings "$work/config"
export XDG_CONFIG_HOME="$work/config"
unset VBK_COMPONENT_REGISTRY VBK_PARALLEL_DOCUMENTS

python3 - "$here" "$work/docs" "$pages" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from textpdf import text_pdf
folder, pages = sys.argv[2], int(sys.argv[3])
for d in range(201):
    lines = ["Document %d page %d of a killed window run" % (d, p + 1) for p in range(pages)]
    open("%s/doc-%03d.pdf" % (folder, d), "wb").write(text_pdf(lines))
    open("%s/doc-%03d.txt" % (folder, d), "w").write("older text of document %d\n" % d)
PY
printf '%s\n' "$work"/docs/*.pdf > "$work/config/Kestrelmoor/Verbatik/PDFDocumentsList.txt"

# What the folder holds: hidden files, older texts whole, whole new texts, anything else.
tally() {
  local hidden older new other=0 f d
  hidden=$(find "$work/docs" -maxdepth 1 -name '.*' -type f | wc -l)
  older=0 new=0
  for f in "$work"/docs/doc-*.txt; do
    d=$((10#$(basename "$f" .txt | cut -d- -f2)))
    if [ "$(cat "$f")" = "older text of document $d" ]; then older=$((older + 1))
    elif [ "$(grep -c "Document $d page" "$f")" -eq "$pages" ]; then new=$((new + 1))
    else other=$((other + 1)); fi
  done
  echo "$1: $hidden hidden files, $older older texts whole, $new replaced by a whole new text," \
    "$((201 - older - new - other)) missing, $other other"
}

Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
"$build/bin/verbatik" >/dev/null 2>&1 &
window=$!
id=$(timeout 60 xdotool search --sync --onlyvisible --name '^Verbatik$' | head -n1)
xdotool windowfocus --sync "$id" key --clearmodifiers ctrl+d
sleep "$seconds"
kill -9 "$window"
wait "$window" 2>/dev/null || true
sleep 1  # its hosts leave when they find it gone
echo "bench: cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg); window killed ${seconds} s into the run"
tally "after the kill"
"$build/bin/vbkconsole" "$work/docs/doc-000.pdf" >/dev/null 2>&1 || true
tally "after one more run into the folder (vbkconsole, doc-000)"
