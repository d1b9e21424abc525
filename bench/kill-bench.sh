#!/bin/bash
# Hosts killed during a folder run: vbkconsole converts 200 small documents while
# its component host is killed KILLS times, each kill followed at once by
# another on the host that replaces it (so some land while it starts). Prints
# how many text files each run produced; a kill should cost at most the
# document in hand, never the rest of the run.
# Usage: bench/kill-bench.sh [build-dir] [runs] [kills]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-8}
kills=${3:-6}
work=$(mktemp -d "${TMPDIR:-/tmp}/vbkkill.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
write_settings "$work/config" IncludeSubFolders=0

# One small text PDF, copied 200 times.
python3 "$here/textpdf.py" "$work/one.pdf" "A small page for the kill benchmark."
for i in $(seq -w 1 200); do cp "$work/one.pdf" "$work/in/doc$i.pdf"; done

host_of() {  # the component host: a child of the console process
  local kids
  kids=$(cat /proc/"$1"/task/*/children 2>/dev/null || true)
  echo "${kids%% *}"
}

for run in $(seq 1 "$runs"); do
  rm -rf "$work/out"; mkdir -p "$work/out"
  XDG_CONFIG_HOME="$work/config" "$build/bin/vbkconsole" "$work/in/" "$work/out/" &
  console=$!
  for k in $(seq 1 "$kills"); do
    sleep "0.0$((RANDOM % 9 + 1))"
    host=$(host_of "$console"); [ -n "$host" ] && kill -9 "$host" 2>/dev/null || true
    # and the one that replaces it, while it starts
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      next=$(host_of "$console")
      if [ -n "$next" ] && [ "$next" != "$host" ]; then kill -9 "$next" 2>/dev/null || true; break; fi
      sleep 0.001
    done
  done
  set +e; wait "$console"; code=$?; set -e
  echo "run $run: $(ls "$work/out" | wc -l) of 200 converted, exit $code"
done
