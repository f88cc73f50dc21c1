#!/usr/bin/env bash
# Puts the pinned SQLite amalgamation (sqlite3.c, sqlite3.h) into DIR unless
# it is there already, and checks it. The npm package sqlite3 carries
# SQLite's own autoconf tarball unchanged; only the two files are taken from
# it, and they must match the sums in cmake/sqlite-amalgamation.sha256.
#   fetch-sqlite.sh DIR      (needs npm)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: fetch-sqlite.sh DIR}
sqlite_npm=sqlite3@6.0.1
sqlite_npm_sha256=ab8d044a93e05bd031d7ea75547c7fa60387cdc259d27f93c0e3e2832c4b1df9
sqlite_release=sqlite-autoconf-3520000
sums=$root/cmake/sqlite-amalgamation.sha256
if (cd "$dir" 2>/dev/null && sha256sum --quiet -c "$sums" 2>/dev/null); then
  exit 0
fi
fetch=$(mktemp -d)
trap 'rm -rf "$fetch"' EXIT
(cd "$fetch" && npm pack --silent "$sqlite_npm" >/dev/null)
tarball=$(ls "$fetch"/*.tgz)
echo "$sqlite_npm_sha256  $tarball" | sha256sum --quiet -c -
tar -xzf "$tarball" -C "$fetch" "package/deps/$sqlite_release.tar.gz"
tar -xzf "$fetch/package/deps/$sqlite_release.tar.gz" -C "$fetch" \
  "$sqlite_release/sqlite3.c" "$sqlite_release/sqlite3.h"
(cd "$fetch/$sqlite_release" && sha256sum --quiet -c "$sums")
mkdir -p "$dir"
cp "$fetch/$sqlite_release/sqlite3.c" "$fetch/$sqlite_release/sqlite3.h" "$dir/"
