#!/usr/bin/env bash
# Configures with a preset of CMakePresets.json and builds.
#   PRESET     the preset (default: default, the Release build in build/)
#   BUILD_DIR  another directory than the preset's (optional)
#   TARGETS    blank-separated targets to build (default: the preset's, or all)
#   JOBS       parallel build jobs (default: nproc)
# Arguments go to CMake's configure step (e.g. -DQSO_BUILD_BENCH=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${PRESET:-default}
jobs=${JOBS:-$(nproc)}
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
if [[ -n ${BUILD_DIR:-} ]]; then
  cmake -S "$root" --preset "$preset" -B "$BUILD_DIR" "$@"
  cmake --build "$BUILD_DIR" -j"$jobs" "${targets[@]}"
else
  cmake -S "$root" --preset "$preset" "$@"
  (cd "$root" && cmake --build --preset "$preset" -j"$jobs" "${targets[@]}")
fi
