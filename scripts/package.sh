#!/bin/sh
# Installs what is missing, builds, and makes the Debian packages
# build/verbatik-cli_<version>_<arch>.deb (no Qt) and build/verbatik_<version>_<arch>.deb
# (the window, depending on the first) from the build tree.
set -eu
cd "$(dirname "$0")/.."
umask 022
sh scripts/build.sh
cd build
cpack -G DEB
ls "$PWD"/verbatik-cli_*.deb "$PWD"/verbatik_*.deb
