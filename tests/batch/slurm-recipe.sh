#!/bin/bash
# Runs the Slurm recipe on a one-node cluster of its own, as the README tells:
# a job array of 4 tasks, the reports merged, one document mended, and the
# failed ones submitted again with the merged report.
#   slurm-recipe.sh WORK PDF-FOLDER TEXT-FOLDER MENDED-PDF BROKEN-PDF
# Writes WORK/round1.rc, WORK/all1.jsonl, WORK/round2.rc, WORK/all2.jsonl.
set -u
work=$1 pdfs=$2 texts=$3 mended=$4 broken=$5
here=$(cd "$(dirname "$0")" && pwd)
recipe=$here/../../batch/recipes/vbkbatch-slurm.sh
. "$here/slurm-cluster.sh"
# The daemons are stopped however this ends. A signal is taken at once: the
# submission waits in the background, where it does not hold the trap back.
child=
trap slurm_cluster_stop EXIT
trap '[ -n "$child" ] && kill "$child" 2>/dev/null; exit 1' INT TERM HUP
submit() {  # rc-file sbatch-arguments...
  local rc=$1
  shift
  timeout 300 sbatch --wait --quiet --time=5 --array=0-3 "$recipe" "$@" &
  child=$!
  wait "$child"
  echo $? > "$rc"
  child=
}
slurm_cluster_start "$work/cluster" || exit 1
cd "$work" || exit 1
submit round1.rc "$pdfs" "$texts" reports1
vbkbatch report --merge reports1/*.jsonl > all1.jsonl
cp "$mended" "$broken"
submit round2.rc "$pdfs" "$texts" reports2 all1.jsonl
vbkbatch report --merge reports2/*.jsonl > all2.jsonl
