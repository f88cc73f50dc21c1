#!/usr/bin/env bash
# Installs, builds with tests and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
BUILD_DIR=$root/build "$root/scripts/build.sh" -DQSO_BUILD_TESTS=ON
cd "$root/build"
ctest --output-on-failure -j2 --timeout 600
