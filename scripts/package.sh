#!/bin/sh
# Installs what is missing, builds, and makes the Debian package
# build/verbatik_<version>_<arch>.deb from the build tree.
set -eu
cd "$(dirname "$0")/.."
umask 022
sh scripts/build.sh
cd build
cpack -G DEB
ls "$PWD"/verbatik_*.deb
