#!/bin/bash
# What a conversion costs against the cores it is given, all in one run:
#   (a) the octave manual, layout mode: pdftotext -layout, mutool draw -F txt,
#       vbkconsole on every core it may use and held to one (taskset on one CPU),
#       held to one on glibc's allocator too (a host of few threads runs on mimalloc);
#   (b) 32 joined copies of it (37,056 pages): pdftotext against vbkconsole
#       under the host's default limits (BENCH_BIG=0 leaves it out);
#   (c) one-page documents, one process each: CPU per process (run as root,
#       also as nobody: a user's host hides the withheld folders in a namespace);
#   (d) 2,000 small documents (200 pages of the gnuplot manual ten times):
#       vbkbatch against xargs -P<cores> mutool draw -F txt;
#   (e) vbkbatch and vbkconsole on a folder: the most hosts at once and the
#       most threads running at once, counted from /proc every 5 ms;
#   (f) the text against pdftotext's in both modes at 1, 2, 3 and 8 page
#       threads (taskset decides them).
# Medians of alternating rounds, ratios from the same rounds, CPU = user + system
# of the process and its children. Run it again under `taskset -c 0,1` for the
# two-core figures; BENCH_CGROUP=1 (as root, cgroup v1 or v2) also runs (e) in a
# cgroup held to 2 CPUs by its quota.
#
# Usage: bench/cost-bench.sh [build-dir]   Environment: BENCH_RUNS (default 5),
#        BENCH_PARTS (the sections to run, default abcdef).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
cd "$here/.."
build=$(built_tree "${1:-build}" vbkconsole vbkbatch pagemill vbkhost)
runs=${BENCH_RUNS:-5}
cores=$(nproc)

for tool in pdftotext mutool qpdf pdfinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps.sh installs it)"
done
octave=/usr/share/doc/octave/octave.pdf gnuplot=/usr/share/doc/gnuplot/gnuplot.pdf
[ -f "$octave" ] && [ -f "$gnuplot" ] || skip "needs the octave-doc and gnuplot-doc manuals"

work=$(mktemp -d "${TMPDIR:-/tmp}/vbkcost.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/registry" "$work/out" "$work/small" "$work/bulk"
printf '[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=%s\n' "$build/lib/verbatik/libpagemill.so" \
  > "$work/registry/PAGEMILL.PAGEMILLCtrl.component"
settings() {  # layout: 1 or 0 [subfolders: 1 or 0]
  write_settings "$work/config" "KeepOriginalLayout=$1" NoPageBreaks=0 OutputEncoding=2 EOL=1 MaxLineLength=0 \
    ProduceSimpleHTML=0 "IncludeSubFolders=${2:-0}" "DestinationFolderPath=$work/out/"
}
settings 1
export XDG_CONFIG_HOME=$work/config VBK_COMPONENT_REGISTRY=$work/registry work
console=$build/bin/vbkconsole batch=$build/bin/vbkbatch
first_cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')

qpdf --split-pages=1 "$gnuplot" "$work/split-%d.pdf"
mapfile -t split < <(printf '%s\n' "$work"/split-*.pdf | sort -V)
mv "${split[@]:0:200}" "$work/small/"
rm -f "$work"/split-*.pdf
for copy in $(seq 0 9); do
  mkdir -p "$work/bulk/$copy" && cp "$work"/small/*.pdf "$work/bulk/$copy/"
done

echo "cost benchmark: $cores cores given ($(taskset -pc $$ | sed 's/.*: //')), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "load before: $(uptime | sed 's/.*load average/load average/'); $runs alternating rounds, medians"

part() { [[ ${BENCH_PARTS:-abcdef} == *$1* ]]; }  # BENCH_PARTS=ce runs (c) and (e) only

# table TITLE LABEL=COMMAND...: alternating rounds, then medians and ratios to the first two.
table() {
  local title=$1 entry t c m
  shift
  declare -A times=() cpus=() peaks=()
  alternate_rounds "$@"
  echo
  echo "$title"
  printf '  %-34s %9s %9s %11s\n' "" "wall" "CPU" "peak RSS"
  for entry in "$@"; do
    # shellcheck disable=SC2086
    t=$(median ${times[$entry]}) c=$(median ${cpus[$entry]}) m=${peaks[$entry]}
    med_t[${entry%%=*}]=$t med_c[${entry%%=*}]=$c med_m[${entry%%=*}]=$m
    awk -v n="${entry%%=*}" -v t="$t" -v c="$c" -v m="$m" 'BEGIN {printf "  %-34s %7.3f s %7.3f s %7.1f MiB\n", n, t, c, m / 1024}'
  done
}
declare -A med_t=() med_c=() med_m=()
ratio() {  # TEXT A B KIND: KIND t, c or m of A over B
  local a b
  case $4 in t) a=${med_t[$2]} b=${med_t[$3]} ;; c) a=${med_c[$2]} b=${med_c[$3]} ;; m) a=${med_m[$2]} b=${med_m[$3]} ;; esac
  awk -v a="$a" -v b="$b" -v s="$1" 'BEGIN {printf "  %-62s %6.2f x\n", s, a / b}'
}

# Whether another allocator would pay: preloaded, for the host too.
allocators=()
for lib in /usr/lib/x86_64-linux-gnu/libmimalloc.so.2 /usr/lib/x86_64-linux-gnu/libjemalloc.so.2; do
  [ -f "$lib" ] && allocators+=("vbkconsole, $cores cores, $(basename "$lib" | sed 's/^lib//; s/\.so.*//')=env LD_PRELOAD=$lib")
done

# ---- (a) the long document ----------------------------------------------------------
if part a; then
table "(a) octave.pdf, $(pdfinfo "$octave" | awk '/^Pages:/ {print $2}') pages, layout mode" \
  "pdftotext -layout=pdftotext -layout $octave $work/out/p.txt" \
  "mutool draw -F txt=mutool draw -q -F txt -o $work/out/m.txt $octave" \
  "vbkconsole, $cores cores=$console $octave $work/out/" \
  "vbkconsole, one thread=taskset -c $first_cpu $console $octave $work/out/" \
  "vbkconsole, one thread, glibc's malloc=env LD_PRELOAD= taskset -c $first_cpu $console $octave $work/out/" \
  "${allocators[@]/%/ $console $octave $work/out/}"
ratio "CPU, vbkconsole on $cores cores / mutool" "vbkconsole, $cores cores" "mutool draw -F txt" c
ratio "CPU, vbkconsole on one thread / mutool" "vbkconsole, one thread" "mutool draw -F txt" c
ratio "wall, vbkconsole on $cores cores / mutool" "vbkconsole, $cores cores" "mutool draw -F txt" t
ratio "peak RSS, vbkconsole on $cores cores / pdftotext" "vbkconsole, $cores cores" "pdftotext -layout" m
ratio "peak RSS, vbkconsole on one thread / pdftotext" "vbkconsole, one thread" "pdftotext -layout" m
# A host of few page threads runs on mimalloc where installed; an empty preload keeps glibc's.
ratio "CPU, one thread as built / on glibc's malloc" "vbkconsole, one thread" "vbkconsole, one thread, glibc's malloc" c
ratio "peak RSS, one thread on glibc's malloc / pdftotext" "vbkconsole, one thread, glibc's malloc" "pdftotext -layout" m
for entry in "${allocators[@]}"; do
  ratio "CPU, ${entry%%=*} / as built" "${entry%%=*}" "vbkconsole, $cores cores" c
  ratio "peak RSS, ${entry%%=*} / pdftotext" "${entry%%=*}" "pdftotext -layout" m
done
fi

# ---- (b) 37,056 pages ---------------------------------------------------------------
if part b; then
if [ "${BENCH_BIG:-1}" != 0 ]; then
  copies=()
  for _ in $(seq 32); do copies+=("$octave"); done
  qpdf --empty --pages "${copies[@]}" -- "$work/big.pdf"
  runs_before=$runs runs=1
  table "(b) 32 joined copies of octave.pdf, $(pdfinfo "$work/big.pdf" | awk '/^Pages:/ {print $2}') pages, one round" \
    "pdftotext -layout=pdftotext -layout -enc UTF-8 $work/big.pdf $work/big-reference.txt" \
    "vbkconsole, $cores cores=$console $work/big.pdf $work/out/"
  runs=$runs_before
  ratio "peak RSS, vbkconsole / pdftotext" "vbkconsole, $cores cores" "pdftotext -layout" m
  rm -rf "$work/out" && mkdir -p "$work/out"
  if $console "$work/big.pdf" "$work/out/" >/dev/null 2>&1 && cmp -s "$work/big-reference.txt" "$work/out/big.txt"; then
    echo "  converted under the default limits, text identical to pdftotext's"
  else
    echo "  NOT converted as pdftotext does (exit or text differs)"
  fi
  rm -f "$work/big.pdf" "$work/big-reference.txt"
fi
fi

# ---- (c) one-page documents, a process each ----------------------------------------
if part c; then
one_each() {  # command-prefix: runs it on each of the first 100 small documents
  echo "for f in \$(ls $work/small/*.pdf | head -n 100); do $1 \"\$f\" $work/out/\$(basename \"\$f\" .pdf).txt; done"
}
table "(c) 100 one-page documents, one process each" \
  "pdftotext -layout=$(one_each "pdftotext -layout")" \
  "vbkconsole=$(one_each "$console")"
ratio "CPU per process, vbkconsole / pdftotext" vbkconsole "pdftotext -layout" c
# Root's host withholds its folders by rules beside every entry on the way to them,
# others' hide them in a namespace of their own: the figure depends on who runs it.
if [ "$(id -u)" = 0 ]; then echo "  run as root: the host withholds the settings folder entry by entry beside its path"; fi
# Users do not convert as root: run as root, the same loops again as nobody.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  mkdir -p "$work/out-user"
  chmod a+rx "$work" "$work/small" && chmod -R a+rX "$work/config" "$work/registry" && chmod 1777 "$work/out-user"
  as_user() {  # the loop of one_each, in one process of nobody's, writing where nobody may
    echo "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent bash -c '$(one_each "$1" | sed "s#$work/out/#$work/out-user/#")'"
  }
  table "(c) the same as an ordinary user (nobody)" \
    "pdftotext -layout, as nobody=$(as_user "pdftotext -layout")" \
    "vbkconsole, as nobody=$(as_user "$console")"
  ratio "CPU per process as nobody, vbkconsole / pdftotext" "vbkconsole, as nobody" "pdftotext -layout, as nobody" c
  made=$(find "$work/out-user" -name '*.txt' -size +0 | wc -l)
  [ "$made" = 100 ] || echo "  as nobody, $made of 100 texts were written: the figure is not a conversion's"
fi
fi

# ---- (d) 2,000 small documents ------------------------------------------------------
if part d; then
table "(d) 2,000 one-page documents in one folder tree" \
  "xargs -P$cores mutool draw -F txt=find $work/bulk -name '*.pdf' -print0 | xargs -0 -P$cores -I{} mutool draw -q -F txt -o {}.txt {}" \
  "vbkbatch=$batch --no-progress $work/bulk -o $work/out"
ratio "CPU, vbkbatch / xargs mutool" vbkbatch "xargs -P$cores mutool draw -F txt" c
ratio "wall, vbkbatch / xargs mutool" vbkbatch "xargs -P$cores mutool draw -F txt" t
find "$work/bulk" -name '*.txt' -delete
fi

# ---- (e) hosts and running threads --------------------------------------------------
if part e; then
# count COMMAND: runs it, sampling /proc every 2 ms; prints the most vbkhost
# processes (its children) at once, the most threads any host had, and the most
# threads runnable at once (state R: running or waiting for a CPU), of the hosts
# and of the program that started them (which relays their calls).
count() {
  bash -c "exec $1" >/dev/null 2>&1 &
  python3 - "$!" <<'SAMPLE'
import os, sys, time
pid = sys.argv[1]
hosts = widest = in_hosts = in_caller = 0
def tasks(p):
    try:
        return os.listdir(f"/proc/{p}/task")
    except OSError:
        return []
def comm(p):
    try:
        with open(f"/proc/{p}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""
def state(p, t):
    try:
        with open(f"/proc/{p}/task/{t}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return ""
while os.path.exists(f"/proc/{pid}") and state(pid, pid) not in ("Z", ""):
    children = []
    for t in tasks(pid):  # a host is the child of the thread that started it
        try:
            with open(f"/proc/{pid}/task/{t}/children") as f:
                children += f.read().split()
        except OSError:
            pass
    mine = [c for c in children if comm(c) == "vbkhost"]
    hosts = max(hosts, len(mine))
    widest = max([widest] + [len(tasks(c)) for c in mine])
    in_hosts = max(in_hosts, sum(state(c, t) == "R" for c in mine for t in tasks(c)))
    in_caller = max(in_caller, sum(state(pid, t) == "R" for t in tasks(pid)))
    time.sleep(0.002)
print(f"{hosts} hosts at once, {widest} threads in a host at most; runnable at once at most: "
      f"{in_hosts} threads of the hosts, {in_caller} of the caller")
SAMPLE
  wait "$!" 2>/dev/null || true
}
echo
settings 1 1  # the console takes the 2,000 documents of the folder tree too
echo "(e) hosts and threads (/proc every 2 ms; $cores cores given; a host is its main thread and its page threads)"
echo "  vbkbatch on 2,000 documents:   $(count "$batch --no-progress $work/bulk -o $work/out")"
echo "  vbkconsole on 2,000 documents: $(count "$console $work/bulk/ $work/out/")"
echo "  vbkconsole on octave.pdf:      $(count "$console $octave $work/out/")"
if [ "${BENCH_CGROUP:-0}" = 1 ]; then
  group=vbkcost-$$
  if [ -d /sys/fs/cgroup/cpu ] && mkdir "/sys/fs/cgroup/cpu/$group" 2>/dev/null; then
    echo 200000 > "/sys/fs/cgroup/cpu/$group/cpu.cfs_quota_us"
    echo 100000 > "/sys/fs/cgroup/cpu/$group/cpu.cfs_period_us"
    tasks=/sys/fs/cgroup/cpu/$group/tasks
  elif [ -f /sys/fs/cgroup/cgroup.controllers ] && mkdir "/sys/fs/cgroup/$group" 2>/dev/null; then
    echo "200000 100000" > "/sys/fs/cgroup/$group/cpu.max"
    tasks=/sys/fs/cgroup/$group/cgroup.procs
  else
    tasks=
  fi
  if [ -n "$tasks" ]; then
    echo "  in a cgroup of 2 CPUs by its quota (200000 us a 100000 us period), the counting shell in it too:"
    (
      echo "$BASHPID" > "$tasks"
      echo "  vbkbatch on 2,000 documents:   $(count "$batch --no-progress $work/bulk -o $work/out")"
      echo "  vbkconsole on 2,000 documents: $(count "$console $work/bulk/ $work/out/")"
      echo "  vbkconsole on octave.pdf:      $(count "$console $octave $work/out/")"
    )
    rmdir "/sys/fs/cgroup/cpu/$group" 2>/dev/null || rmdir "/sys/fs/cgroup/$group" 2>/dev/null || true
  else
    echo "  no cgroup could be made here"
  fi
fi
fi

# ---- (f) the text at every thread count ---------------------------------------------
if part f; then
echo
echo "(f) the layout against pdftotext -layout (-enc UTF-8); the reading text against itself on"
echo "    one thread, and its letters against pdftotext's; page threads set by taskset"
# letters FILE: the letters and digits of a text, sorted, as one checksum.
letters() { LC_ALL=C tr -cd '[:alnum:]\200-\377' < "$1" | fold -b -w1 | LC_ALL=C sort | md5sum; }
for layout in 1 0; do
  settings "$layout"
  flag=$([ "$layout" = 1 ] && echo -layout || true)
  for doc in "$octave" "$gnuplot"; do
    # shellcheck disable=SC2086
    pdftotext $flag -enc UTF-8 "$doc" "$work/reference.txt"
    verdict=
    for threads in 1 2 3 8; do
      [ "$threads" -le "$(nproc --all)" ] || continue
      rm -rf "$work/out" && mkdir -p "$work/out"
      taskset -c "0-$((threads - 1))" "$console" "$doc" "$work/out/" >/dev/null 2>&1 || true
      text="$work/out/$(basename "$doc" .pdf).txt"
      if [ "$layout" = 0 ] && [ "$threads" = 1 ]; then
        [ "$(letters "$text")" = "$(letters "$work/reference.txt")" ] && verdict+=" letters:as-pdftotext" ||
          verdict+=" letters:DIFFER"
        cp "$text" "$work/reading-one.txt"
      fi
      [ "$layout" = 0 ] && cp "$work/reading-one.txt" "$work/reference.txt"
      if cmp -s "$work/reference.txt" "$text"; then
        verdict+=" $threads:identical"
      else
        verdict+=" $threads:DIFFERS"
      fi
    done
    echo "  $(basename "$doc"), $([ "$layout" = 1 ] && echo layout || echo reading order):$verdict"
  done
done
fi

echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"
