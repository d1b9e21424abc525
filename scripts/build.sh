#!/bin/sh
# Configures and builds into ./build (warnings are errors).
set -eu
cd "$(dirname "$0")/.."
sh scripts/deps.sh
cmake -S . -B build -DVBK_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
