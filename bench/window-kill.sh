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

python3 - "$work/docs" "$pages" <<'PY'
import sys
folder, pages = sys.argv[1], int(sys.argv[2])
def pdf(d):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + 2 * p) for p in range(pages)), pages),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for p in range(pages):
        text = "BT /F1 12 Tf 72 720 Td (Document %d page %d of a killed window run) Tj ET" % (d, p + 1)
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources << /Font << /F1 3 0 R >> >> >>" % (5 + 2 * p))
        objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    out = b"%PDF-1.4\n"; offs = []
    for i, o in enumerate(objs, 1):
        offs.append(len(out)); out += ("%d 0 obj\n%s\nendobj\n" % (i, o)).encode()
    x = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
    for o in offs: out += ("%010d 00000 n \n" % o).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)).encode()
    return out
for d in range(201):
    open("%s/doc-%03d.pdf" % (folder, d), "wb").write(pdf(d))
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
