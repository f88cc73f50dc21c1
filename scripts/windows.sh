#!/usr/bin/env bash
# The Windows build, from this Linux machine: installs Debian's mingw-w64
# cross compiler (x86_64, posix threads), wine and GoogleTest's sources;
# fetches the pinned SQLite amalgamation and expat sources and checks them; builds with the
# preset windows-x64 into build-windows/ (programs in build-windows/bin/) and
# runs the test suites as Windows programs under wine, the two table tools'
# windows in a private X server driven by xdotool. Once all pass it packs the release,
# build-windows/qsotools-windows-x64.zip. A second run reuses all of it.
#   JOBS  parallel build and test jobs (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-windows
jobs=${JOBS:-$(nproc)}
started=$SECONDS

# ---- Packages -------------------------------------------------------------
source "$root/scripts/apt-packages.sh"
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 googletest)
# The 32-bit programs (no tests: this wine runs no 32-bit programs).
packages+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix)
# The window tests: an X server, keys, screenshots, text recognition, logs.
packages+=(xvfb xdotool imagemagick tesseract-ocr tesseract-ocr-eng sqlite3)
command -v npm >/dev/null || packages+=(npm)
command -v curl >/dev/null || packages+=(curl)
install_missing "${packages[@]}"

# ---- SQLite: the official amalgamation of one release ---------------------
sqlite_dir=$build/_deps/sqlite-autoconf-3520000
"$root/scripts/fetch-sqlite.sh" "$sqlite_dir"
# ---- expat (the ADX reader's XML parser): the sources of one release --------
expat_dir=$build/_deps/expat-2.5.0
"$root/scripts/fetch-expat.sh" "$expat_dir"

# ---- Wine -----------------------------------------------------------------
# A prefix of our own inside the build; no display, no debug chatter, no
# offer to install Mono or Gecko. The server is started once and kept for
# the whole suite, so each test does not pay wine's start-up.
export WINEPREFIX=$build/wine
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
mkdir -p "$build"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  "$wine" wineboot --init >/dev/null 2>&1
  # Ending the first server writes the new prefix's registry to disk.
  "$wineserver" -k || true
  "$wineserver" -w || true
fi
# -p: stays until told to go (exit code 2 when one already serves the prefix).
"$wineserver" -p || (($? == 2))
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The first program started starts wine's own services, which would keep the
# caller's pipes open (test discovery would wait for them): start them here.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

# ---- Build and test ---------------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cd "$root"
cmake --preset windows-x64 -DQSO_SQLITE_DIR="$sqlite_dir" -DQSO_EXPAT_DIR="$expat_dir" "${launcher[@]}" >/dev/null
cmake --build --preset windows-x64 -j"$jobs"
echo "windows build ready after $((SECONDS - started)) s"
# Windows 7 SP1 is the oldest system the programs support: nothing they
# import may be newer (scripts/windows7-imports.txt).
"$root/scripts/check-windows-imports.sh" "$build"/bin/{qsokeep,qsoreplay,copyhop,erasehop,qsoexport,qsoimport}.exe
# Wine very rarely fails to start a program at all (no output, no time
# spent); the test preset gives such a test one more run (a failing case
# fails both).
ctest --preset windows-x64 -j"$jobs"
echo "windows suite passed in $((SECONDS - started)) s"

# ---- Release zips -------------------------------------------------------------
# The six programs, the table definition and a README for Windows users.
pack_release() {  # BUILD_DIR NAME
  local release=$1/$2
  rm -rf "$release" "$release.zip"
  mkdir -p "$release"
  cp "$1"/bin/{qsokeep,qsoreplay,copyhop,erasehop,qsoexport,qsoimport}.exe "$root/log/contacts.sql" \
    "$root/examples/example-log.sql" "$release/"
  # Windows line ends, for any editor.
  sed 's/$/\r/' "$root/packaging/windows/README-windows.txt" >"$release/README-windows.txt"
  (cd "$1" && cmake -E tar cf "$release.zip" --format=zip "$2")
  rm -rf "$release"
  echo "release: $release.zip"
}
pack_release "$build" qsotools-windows-x64

# ---- The 32-bit programs ------------------------------------------------------
# The same sources for 32-bit Windows (preset windows-x86, i686-w64-mingw32),
# without tests: wine here runs no 32-bit programs. What a 32-bit build gets
# wrong is tested on the portable core under qemu-i386 (scripts/linux-x86.sh).
build_x86=$root/build-windows-x86
cmake --preset windows-x86 -DQSO_SQLITE_DIR="$sqlite_dir" -DQSO_EXPAT_DIR="$expat_dir" -DQSO_BUILD_TESTS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build --preset windows-x86 -j"$jobs"
OBJDUMP=i686-w64-mingw32-objdump "$root/scripts/check-windows-imports.sh" \
  "$build_x86"/bin/{qsokeep,qsoreplay,copyhop,erasehop,qsoexport,qsoimport}.exe
pack_release "$build_x86" qsotools-windows-x86
echo "windows builds done in $((SECONDS - started)) s"
