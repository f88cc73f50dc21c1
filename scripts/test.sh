#!/usr/bin/env bash
# Installs, builds with tests and runs every test, then the Windows build and
# its tests under wine (scripts/windows.sh), the 32-bit build of the core
# and its suites under qemu-i386 (scripts/linux-x86.sh), then checks the Debian
# package of that build (scripts/package-check.sh); then the reliability run:
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and each fuzz target for a bounded time (FUZZ_SECONDS, default 60).
# Prints each stage's time at the end, also when a stage fails.
#   JOBS  parallel build and test jobs, here and in the scripts it runs
#         (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

# ---- Stage times --------------------------------------------------------------
times=()
stage() {  # NAME COMMAND...: runs the command, noting how long it took
  local name=$1 begun=$SECONDS status=0
  shift
  echo "==== $name"
  "$@" || status=$?
  times+=("$(printf '%-34s %6d s%s' "$name" $((SECONDS - begun)) "$( ((status)) && echo '  FAILED')")")
  return "$status"
}
report_times() {
  echo "==== stage times"
  printf '%s\n' "${times[@]}"
  printf '%-34s %6d s\n' "all" "$SECONDS"
}
trap report_times EXIT

stage "layout check" "$root/scripts/check-layout.sh"
stage "install" "$root/scripts/install-deps.sh"

# Every build goes through ccache (installed above): a source file compiled
# before with the same flags, in this checkout or another one, is not
# compiled again. The base directory makes paths inside the checkout
# relative, so that a fresh clone elsewhere finds the same entries.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1

# The preset tests (build/): the programs, the tests and the benchmarks.
stage "linux build" env PRESET=tests BUILD_DIR="" "$root/scripts/build.sh"
stage "linux suite" bash -c "cd '$root' && ctest --preset tests -j'$jobs'"
# The Windows programs, cross-built with mingw-w64, and their suites under wine.
stage "windows builds and wine suite" "$root/scripts/windows.sh"
# The portable core as 32-bit programs, its in-process suites under qemu-i386.
stage "32-bit core under qemu" "$root/scripts/linux-x86.sh"
# The Debian package of the same build: contents, fields, the unpacked
# programs, manual pages and example units.
stage "package check" env BUILD_DIR="$root/build" "$root/scripts/package-check.sh"
stage "sanitizers and fuzzing" "$root/scripts/reliability.sh"
