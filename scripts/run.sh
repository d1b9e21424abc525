#!/bin/sh
# Installs what is missing, builds, and starts the program.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
if [ -x build/bin/verbatik ]; then
  if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a build/bin/verbatik "$@"; fi
  exec build/bin/verbatik "$@"
fi
exec build/bin/vbkconsole "$@"
