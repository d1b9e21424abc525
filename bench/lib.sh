# Shared by the bench scripts (sourced, never run): medians, the settings file,
# the manual the documents come from.

# median NUMBER...: the middle value; for an even count the mean of the two middle ones.
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{v[NR] = $1} END {if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

skip() { echo "bench: skipped: $*"; exit 0; }
die() { echo "bench: $*" >&2; exit 1; }

# built_tree DIR TARGET...: from the project's top folder, configures DIR when it
# is no build folder yet, builds the targets and prints DIR's absolute path.
built_tree() {
  local build=$1
  shift
  { [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null; } &&
    cmake --build "$build" --target "$@" -j2 >/dev/null &&
    (cd "$build" && pwd)
}

# write_settings CONFIG_HOME KEY=VALUE...: the programs' settings file under
# CONFIG_HOME (use it as XDG_CONFIG_HOME), with these keys in [Options] alone.
write_settings() {
  local folder=$1/Kestrelmoor/Verbatik
  shift
  mkdir -p "$folder"
  { echo "[Options]"; printf '%s\n' "$@"; } > "$folder/verbatik.ini"
}

# find_manual [PDF...]: BENCH_DOC, else Debian's gnuplot manual, else the PDFs
# given; installs gnuplot-doc first when none is there and this runs as root
# (BENCH_INSTALL=0 stops that). Prints the path; fails when there is none.
find_manual() {
  local candidate
  local candidates=("${BENCH_DOC:-}" /usr/share/doc/gnuplot/gnuplot.pdf /usr/share/doc/gnuplot-doc/gnuplot.pdf "$@")
  for candidate in "${candidates[@]}"; do
    [ -n "$candidate" ] && [ -f "$candidate" ] && { echo "$candidate"; return 0; }
  done
  if [ "${BENCH_INSTALL:-1}" != 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "bench: installing gnuplot-doc for its 311-page manual" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gnuplot-doc >/dev/null 2>&1 ||
      { apt-get update -qq >/dev/null 2>&1 &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gnuplot-doc >/dev/null 2>&1; } ||
      true
    for candidate in "${candidates[@]}"; do
      [ -n "$candidate" ] && [ -f "$candidate" ] && { echo "$candidate"; return 0; }
    done
  fi
  return 1
}

# time_once COMMAND: runs it under bash in an emptied "$work/out"; sets $t (wall
# seconds), $c (CPU seconds, children included) and $m (peak KiB of its largest process).
time_once() {
  local u s
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" bash -c "$1" >/dev/null 2>&1 || true
  read -r t u s m < <(tail -n 1 "$work/time")
  c=$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')
}

# alternate_rounds LABEL=COMMAND...: one warm-up each, then $runs rounds taking
# turns, so a change in the machine's load hits every command alike. Appends each
# run's figures to the caller's associative arrays times, cpus (by entry) and
# keeps the largest peak in peaks.
alternate_rounds() {
  local entry r
  for entry in "$@"; do bash -c "${entry#*=}" >/dev/null 2>&1 || true; done
  for ((r = 0; r < runs; r++)); do
    for entry in "$@"; do
      time_once "${entry#*=}"
      times[$entry]+="$t "
      cpus[$entry]+="$c "
      # An if, not an &&: a false test as the last command would fail the caller under set -e.
      if [ "$m" -gt "${peaks[$entry]:-0}" ]; then peaks[$entry]=$m; fi
    done
  done
}
