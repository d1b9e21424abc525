#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
# The optimised build as well, warnings as errors: optimising finds warnings the
# default build does not. It is built, not run again.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVBK_WERROR=ON >/dev/null
cmake --build build-release -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
