#!/bin/bash
# N shards of a folder of PDF documents over hosts reached by SSH, with GNU parallel:
#   vbkbatch-parallel.sh N HOST,HOST,... PDF-FOLDER TEXT-FOLDER REPORT-FOLDER
# One shard at a time on each host (vbkbatch uses all of a host's cores);
# N = the number of hosts gives each one shard. The folders are on storage every
# host sees under the same path, and every host has vbkbatch installed. Each
# shard writes its own report, REPORT-FOLDER/shard-K.jsonl.
set -eu
shards=$1 hosts=$2 pdfs=$3 texts=$4 reports=$5
mkdir -p "$reports"
seq 0 $((shards - 1)) | parallel --will-cite -q -S "$hosts" -j 1 --wd . \
  vbkbatch --no-progress --shard "{}/$shards" --report "$reports/shard-{}.jsonl" -o "$texts" -- "$pdfs"
