#!/usr/bin/env bash
# Installs, builds with tests and runs every test, then the Windows build and
# its tests under wine (scripts/windows.sh), the 32-bit build of the core
# and its suites under qemu-i386 (scripts/linux-x86.sh), then checks the Debian
# package of that build (scripts/package-check.sh); then the reliability run:
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and each fuzz target for a bounded time (FUZZ_SECONDS, default 60).
#   JOBS  parallel build and test jobs, here and in the scripts it runs
#         (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
"$root/scripts/check-layout.sh"
"$root/scripts/install-deps.sh"
# The preset tests (build/): the programs, the tests and the benchmarks.
PRESET=tests BUILD_DIR="" "$root/scripts/build.sh"
(cd "$root" && ctest --preset tests -j"$jobs")
# The Windows programs, cross-built with mingw-w64, and their suites under wine.
"$root/scripts/windows.sh"
# The portable core as 32-bit programs, its in-process suites under qemu-i386.
"$root/scripts/linux-x86.sh"
# The Debian package of the same build: contents, fields, the unpacked
# programs, manual pages and example units.
BUILD_DIR=$root/build "$root/scripts/package-check.sh"
"$root/scripts/reliability.sh"
