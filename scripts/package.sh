#!/usr/bin/env bash
# Builds the Debian package qsotools_<version>_<arch>.deb with CPack and prints
# its path on the last line.
#   BUILD_DIR  the build to package (default: build-pkg, configured with the
#              programs only); an existing build, such as the tests' one, is
#              packaged as it is configured.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-pkg}
if [[ -f $build/CMakeCache.txt ]]; then
  cmake "$build" >/dev/null   # picks up changed CMake files, keeps the options
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQSO_BUILD_TESTS=OFF -DQSO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)"

# A package of an older version must not be taken for this one.
rm -f "$build"/qsotools_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -G DEB)
shopt -s nullglob
debs=("$build"/qsotools_*.deb)
if ((${#debs[@]} != 1)); then
  echo "package.sh: expected one package in $build, found ${#debs[@]}" >&2
  exit 1
fi
echo "${debs[0]}"
