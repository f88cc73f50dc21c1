#!/usr/bin/env bash
# Installs everything the toolkit needs to build, test, benchmark and package
# on Debian 12 (run as root). The line with dpkg-dev serves the package and
# its check: dpkg-shlibdeps, readelf, man, col and systemd-analyze.
set -euo pipefail
source "$(dirname "$0")/apt-packages.sh"
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libxcb1-dev libsqlite3-dev sqlite3 libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool xauth fonts-dejavu-core
  imagemagick tesseract-ocr tesseract-ocr-eng
  clang libclang-rt-14-dev
  time
  dpkg-dev binutils man-db groff-base bsdextrautils systemd
  pxlib-dev
  libxml2-dev libxml2-utils
)
# Node.js for the npm readers below; a Node.js that brings its own npm (as
# NodeSource's does) conflicts with Debian's npm package.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
install_missing "${packages[@]}"

# The independent ADIF readers the export tests read qsoexport's files back
# with: npm packages pinned, with their integrity hashes, in the lock file.
# Installed again when the lock file changed or the installed tree is not
# the one it names.
readers=$(cd "$(dirname "$0")/.." && pwd)/tests/qsoexport/readers
if ! cmp -s "$readers/package-lock.json" "$readers/node_modules/.qsotools-lock.json" ||
  ! (cd "$readers" && npm ls --silent >/dev/null 2>&1); then
  (cd "$readers" && npm ci --ignore-scripts --no-audit --no-fund)
  cp "$readers/package-lock.json" "$readers/node_modules/.qsotools-lock.json"
fi
