#!/bin/bash
# vbkbatch killed at random points of a 2,000-document run (200 documents in
# each of ten folders), each killed run then resumed with --resume. After every
# kill: only whole texts, no hidden temporaries (.part) or moved-aside texts
# (.older), and every host of the killed run gone. After every resume: exit 0,
# each document converted exactly once across the two reports, and the same
# texts as one uninterrupted run. Prints one line a kill and FAIL lines.
# Usage: bench/batch-kill.sh [build-dir] [kills] [signal]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
kills=${2:-20}
signal=${3:-KILL}
work=$(mktemp -d "${TMPDIR:-/tmp}/vbkbatchkill.XXXXXX")
trap 'rm -rf "$work"' EXIT
write_settings "$work/config"
export XDG_CONFIG_HOME="$work/config"
unset VBK_COMPONENT_REGISTRY

python3 - "$here" "$work/in" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
from textpdf import text_pdf
for c in range(10):
    os.makedirs("%s/d%d" % (sys.argv[2], c))
    for d in range(200):
        open("%s/d%d/doc-%d.pdf" % (sys.argv[2], c, d), "wb").write(text_pdf(["Document %d of folder %d" % (d, c)]))
PY

batch() { "$build/bin/vbkbatch" "$@" 2>>"$work/err"; }
# Every file under a folder with its checksum, hidden ones too, but for the
# names the runs into it claim (.vbkbatch-claims), which each run adds to.
tree() { (cd "$1" && find . -type f ! -name .vbkbatch-claims -print0 | sort -z | xargs -0r md5sum); }

start=$(date +%s.%N)
batch --report "$work/ref.jsonl" "$work/in" -o "$work/ref" || die "the uninterrupted run failed"
took=$(echo "$(date +%s.%N) - $start" | bc)
tree "$work/ref" > "$work/ref.sums"
echo "bench: cores $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg); one whole run ${took} s"

failures=0
fail() { echo "FAIL kill $k: $*"; failures=$((failures + 1)); }
k=0
while [ "$k" -lt "$kills" ]; do
  k=$((k + 1))
  rm -rf "$work/out" "$work/r.jsonl"
  # Anywhere in the run: a random fraction of its whole length.
  delay=$(awk -v t="$took" -v r="$RANDOM" 'BEGIN {printf "%.3f", t * r / 32768}')
  # A background job of a script ignores SIGINT unless told otherwise.
  env --default-signal=INT "$build/bin/vbkbatch" --report "$work/r.jsonl" "$work/in" -o "$work/out" \
    2>>"$work/err" &
  pid=$!
  sleep "$delay"
  hosts=$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)
  kill -s "$signal" "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  [ "$status" -ge 125 ] && [ "$status" -le 127 ] && die "vbkbatch did not start (status $status)"
  if grep -q '"summary":true' "$work/r.jsonl" 2>/dev/null; then
    echo "kill $k: after ${delay} s the run had ended; again"
    retries=$((${retries:-0} + 1))
    [ "$retries" -lt 100 ] || die "the runs keep ending before the signal"
    k=$((k - 1))
    continue
  fi
  before=$(grep -c '"input"' "$work/r.jsonl" 2>/dev/null) || true
  # The hosts leave as soon as their caller is gone (one that has left and waits
  # to be reaped by init is gone); five seconds are plenty.
  for _ in $(seq 250); do
    alive=""
    for h in $hosts; do
      state=$(awk '/^State:/ {print $2}' /proc/"$h"/status 2>/dev/null || true)
      [ -n "$state" ] && [ "$state" != Z ] && alive="$alive $h"
    done
    [ -z "$alive" ] && break
    sleep 0.02
  done
  [ -n "$alive" ] && fail "hosts still running:$alive"
  mkdir -p "$work/out"  # a run killed before it made the folder
  hidden=$(find "$work/out" -name '.*' ! -name .vbkbatch-claims -type f | wc -l)
  [ "$hidden" -eq 0 ] ||
    fail "$hidden hidden files after the kill: $(find "$work/out" -name '.*' ! -name .vbkbatch-claims -type f | head -3)"
  # Every text there is whole: the same as the uninterrupted run's.
  partial=$(tree "$work/out" 2>/dev/null | grep -vxF -f "$work/ref.sums" | wc -l || true)
  [ "$partial" -eq 0 ] || fail "$partial texts unlike the whole run's"
  batch --resume "$work/r.jsonl" "$work/in" -o "$work/out" || fail "the resumed run did not exit 0"
  once=$(grep '"input"' "$work/r.jsonl" | grep -c '"result":0,' || true)
  twice=$(grep -o '"input":"[^"]*"' "$work/r.jsonl" | sort | uniq -d | wc -l)
  [ "$once" -eq 2000 ] || fail "$once documents converted, not 2000"
  [ "$twice" -eq 0 ] || fail "$twice documents converted twice"
  cmp -s <(tree "$work/out") "$work/ref.sums" || fail "the resumed texts differ from one whole run's"
  echo "kill $k: SIG$signal after ${delay} s, ${before:-0} documents reported, $(echo "$hosts" | wc -w) hosts; resumed"
done
echo "bench: load $(cut -d' ' -f1-3 /proc/loadavg); $kills kills, $failures failures"
[ "$failures" -eq 0 ]
