#!/usr/bin/env bash
# Builds the Debian packages with CPack: qsotools_<version>_<arch>.deb (the
# programs, no Qt) and qsotools-gui_<version>_<arch>.deb (their Qt windows).
# Prints the path of the windows' package on the line before the last and
# that of the programs' package on the last line.
#   BUILD_DIR  the build to package (default: build-pkg, configured with the
#              preset package: the programs only); an existing build, such as
#              the tests' one, is packaged as it is configured.
#   JOBS       parallel build jobs (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
build=${BUILD_DIR:-$root/build-pkg}
if [[ -f $build/CMakeCache.txt ]]; then
  cmake "$build" >/dev/null   # picks up changed CMake files, keeps the options
else
  cmake -S "$root" --preset package -B "$build" >/dev/null
fi
cmake --build "$build" -j"$jobs"

# A package of an older version must not be taken for this one.
rm -f "$build"/qsotools_*.deb "$build"/qsotools-gui_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -G DEB)
shopt -s nullglob
for name in qsotools-gui qsotools; do
  debs=("$build"/"$name"_*.deb)
  if ((${#debs[@]} != 1)); then
    echo "package.sh: expected one package $name in $build, found ${#debs[@]}" >&2
    exit 1
  fi
  echo "${debs[0]}"
done
