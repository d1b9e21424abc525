#!/bin/sh
# Runs a test with a private home and XDG folders, removed afterwards.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vbktest.XXXXXX") || exit 1
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" \
QT_QPA_PLATFORM="${VBK_QPA_PLATFORM:-offscreen}" "$@"
rc=$?
rm -rf "$scratch"
exit $rc
