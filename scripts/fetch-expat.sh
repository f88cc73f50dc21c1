#!/usr/bin/env bash
# Puts the sources of the pinned expat release (the C files and headers of
# its lib/ folder) into DIR unless they are there already, and checks them.
# They come from Debian's own copy of the upstream tarball, checked first
# against its sum and then file by file, both in cmake/expat-source.sha256.
#   fetch-expat.sh DIR      (needs curl)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: fetch-expat.sh DIR}
tarball_name=expat_2.5.0.orig.tar.gz
tarball_url=http://deb.debian.org/debian/pool/main/e/expat/$tarball_name
lib_path=libexpat-R_2_5_0/expat/lib
sums=$root/cmake/expat-source.sha256
file_sums() { grep -v "  $tarball_name\$" "$sums"; }
if (cd "$dir" 2>/dev/null && file_sums | sha256sum --quiet -c - 2>/dev/null); then
  exit 0
fi
fetch=$(mktemp -d)
trap 'rm -rf "$fetch"' EXIT
curl -fsSL --retry 3 -o "$fetch/$tarball_name" "$tarball_url"
(cd "$fetch" && grep "  $tarball_name\$" "$sums" | sha256sum --quiet -c -)
tar -xzf "$fetch/$tarball_name" -C "$fetch" "$lib_path"
(cd "$fetch/$lib_path" && file_sums | sha256sum --quiet -c -)
mkdir -p "$dir"
cp "$fetch/$lib_path"/*.c "$fetch/$lib_path"/*.h "$dir/"
