#!/usr/bin/env bash
# Installs, builds with tests and runs every test, then the Windows build and
# its tests under wine (scripts/windows.sh), the 32-bit build of the core
# and its suites under qemu-i386 (scripts/linux-x86.sh), then checks the Debian
# package of that build (scripts/package-check.sh); then the reliability run:
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and each fuzz target for a bounded time (FUZZ_SECONDS, default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/check-layout.sh"
"$root/scripts/install-deps.sh"
BUILD_DIR=$root/build "$root/scripts/build.sh" -DQSO_BUILD_TESTS=ON -DQSO_BUILD_BENCH=ON
(cd "$root/build" && ctest --output-on-failure -j2 --timeout 600)
# The Windows programs, cross-built with mingw-w64, and their suites under wine.
"$root/scripts/windows.sh"
# The portable core as 32-bit programs, its in-process suites under qemu-i386.
"$root/scripts/linux-x86.sh"
# The Debian package of the same build: contents, fields, the unpacked
# programs, manual pages and example units.
BUILD_DIR=$root/build "$root/scripts/package-check.sh"
"$root/scripts/reliability.sh"
