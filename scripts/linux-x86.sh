#!/usr/bin/env bash
# The 32-bit check: builds the portable core (platform, SQLite layer, Paradox
# reader, log, ADIF writer and reader, the backup and restore runs) as 32-bit
# x86 Linux programs with gcc -m32 into build-linux-x86/, and runs the
# in-process test suites under qemu-i386 user-mode emulation. They catch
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
install_missing "${packages[@]}"

sqlite_dir=$build/_deps/sqlite
"$root/scripts/fetch-sqlite.sh" "$sqlite_dir"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-linux-x86.cmake" \
  -DQSO_CORE_ONLY=ON -DQSO_SQLITE_DIR="$sqlite_dir" -DQSO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 900)
echo "32-bit suites passed in $((SECONDS - started)) s"
