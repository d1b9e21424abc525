#!/bin/bash
# One shard of a folder of PDF documents per task of a Slurm job array:
#   sbatch --array=0-(N-1) vbkbatch-slurm.sh PDF-FOLDER TEXT-FOLDER REPORT-FOLDER [EARLIER-REPORT]
# Every task writes its own report, REPORT-FOLDER/<job>-<task>.jsonl. Given the
# merged reports of earlier submissions (vbkbatch report --merge), a task
# converts only what they do not list as converted: the failed documents, and
# those never reached.
# Exit status of each task (sacct shows it; sbatch --wait ends non-zero when
# any task did): 0 its shard all converted, 1 some documents failed, 2 vbkbatch
# could not run (a usage error, or the component could not be started).
# Each task asks for its CPUs and memory and keeps to them: --jobs hands the
# CPUs Slurm gave (documents at once times page threads stay within them), and
# no host takes more than its 2 GiB of address space, one host a CPU at most.
#SBATCH --job-name=vbkbatch
#SBATCH --output=vbkbatch-%A_%a.log
#SBATCH --cpus-per-task=2
#SBATCH --mem-per-cpu=2G
set -eu
pdfs=$1 texts=$2 reports=$3
earlier=()
if [ $# -ge 4 ]; then earlier=(--resume "$4" --retry-failed); fi
mkdir -p "$reports"
exec vbkbatch --no-progress --jobs "${SLURM_CPUS_PER_TASK:-1}" --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" "${earlier[@]}" \
  --report "$reports/$SLURM_ARRAY_JOB_ID-$SLURM_ARRAY_TASK_ID.jsonl" -o "$texts" -- "$pdfs"
