#!/usr/bin/env bash
# The 32-bit check: builds the portable core (platform, SQLite layer, Paradox
# reader, log, ADIF writer and reader, the backup and restore runs) as 32-bit
# x86 Linux programs with gcc -m32 (preset linux-x86) into build-linux-x86/,
# and runs the in-process test suites under qemu-i386 user-mode emulation.
# They catch
# what only a 32-bit build shows: size_t arithmetic, file offsets past
# 2 GiB, Paradox block numbers. A second run reuses all of it.
#   JOBS  parallel build and test jobs (default: the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-linux-x86
jobs=${JOBS:-$(nproc)}
started=$SECONDS

source "$root/scripts/apt-packages.sh"
packages=(cmake ninja-build g++-multilib qemu-user-static googletest)
command -v npm >/dev/null || packages+=(npm)
command -v curl >/dev/null || packages+=(curl)
install_missing "${packages[@]}"

sqlite_dir=$build/_deps/sqlite
"$root/scripts/fetch-sqlite.sh" "$sqlite_dir"
expat_dir=$build/_deps/expat
"$root/scripts/fetch-expat.sh" "$expat_dir"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cd "$root"
cmake --preset linux-x86 -DQSO_SQLITE_DIR="$sqlite_dir" -DQSO_EXPAT_DIR="$expat_dir" "${launcher[@]}" >/dev/null
cmake --build --preset linux-x86 -j"$jobs"
ctest --preset linux-x86 -j"$jobs"
echo "32-bit suites passed in $((SECONDS - started)) s"
