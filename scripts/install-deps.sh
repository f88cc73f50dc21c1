#!/usr/bin/env bash
# Installs everything the toolkit needs to build, test, benchmark and package
# on Debian 12 (run as root). The last line serves the package and its check:
# dpkg-shlibdeps, readelf, man, col and systemd-analyze.
set -euo pipefail
source "$(dirname "$0")/apt-packages.sh"
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libxcb1-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool xauth fonts-dejavu-core
  imagemagick tesseract-ocr tesseract-ocr-eng
  clang libclang-rt-14-dev
  time
  dpkg-dev binutils man-db groff-base bsdextrautils systemd
  pxlib-dev
)
install_missing "${packages[@]}"
