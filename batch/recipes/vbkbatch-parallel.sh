#!/bin/bash
# N shards of a folder of PDF documents over hosts reached by SSH, with GNU parallel:
#   vbkbatch-parallel.sh N HOST,HOST,... PDF-FOLDER TEXT-FOLDER REPORT-FOLDER [retry]
# One shard at a time on each host (vbkbatch uses all of a host's cores);
# N = the number of hosts gives each one shard. The folders are on storage every
# host sees under the same path, and every host has vbkbatch installed. Each
# shard keeps its own report, REPORT-FOLDER/shard-K.jsonl, and resumes from it:
# the same command again converts only what the reports do not list (with
# "retry" last, the failed documents too).
# Exit status, GNU parallel's: 0 every shard converted all its documents;
# 1 to 100 that many shards did not (vbkbatch ended 1 or 2: see their reports);
# 101 more than 100; 255 parallel itself failed.
set -eu
shards=$1 hosts=$2 pdfs=$3 texts=$4 reports=$5
retry=()
if [ "${6:-}" = retry ]; then retry=(--retry-failed); fi
mkdir -p "$reports"
seq 0 $((shards - 1)) | parallel --will-cite -q -S "$hosts" -j 1 --wd . \
  vbkbatch --no-progress --shard "{}/$shards" --resume "$reports/shard-{}.jsonl" "${retry[@]}" -o "$texts" -- "$pdfs"
