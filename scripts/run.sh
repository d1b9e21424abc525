#!/bin/sh
# Installs what is missing, builds, and starts the windowed program
# (on a virtual display when there is no DISPLAY).
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a build/bin/verbatik "$@"; fi
exec build/bin/verbatik "$@"
