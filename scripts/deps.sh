#!/bin/sh
# Installs the Debian packages the build, the program and the tests need, when missing.
set -eu
packages="build-essential cmake pkg-config qt6-base-dev libgl-dev libpoppler-cpp-dev libpoppler-private-dev libdeflate-dev libjpeg-dev libsodium-dev
libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev libgtest-dev libgmock-dev googletest qpdf poppler-utils mupdf-tools xvfb xauth
x11-utils xdotool imagemagick python3 openssl locales libtesseract-dev libidn-dev tesseract-ocr-eng tesseract-ocr
tesseract-ocr-osd tesseract-ocr-rus tesseract-ocr-ell
fonts-dejavu-core img2pdf fonts-wine openbox procps shared-mime-info
dpkg-dev file lintian desktop-file-utils appstream man-db groff-base
slurm-wlm munge parallel jq clang-format libseccomp-dev libmimalloc2.0"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
