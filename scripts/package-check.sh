#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it without
# installing it: its file list and control fields, then the programs it holds,
# unpacked with dpkg -x into a throwaway directory, running the README's
# example without a display; the links of its README into docs/; its manual
# pages rendered with warnings on; and the example systemd units verified
# where systemd-analyze exists.
#   BUILD_DIR  the build to package (see scripts/package.sh)
#   JOBS       parallel build jobs (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
failures=0
fail() { echo "package-check: $*" >&2; failures=$((failures + 1)); }

deb=$(bash "$root/scripts/package.sh" | tail -n 1)
echo "== checking $deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ---- Control fields ----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "qsotools_${version}_${arch}.deb" ]] || fail "file name $(basename "$deb")"
[[ $(field Package) == qsotools ]] || fail "Package is '$(field Package)'"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Section) == hamradio ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
description=$(field Description)
[[ -n $(head -n 1 <<<"$description") ]] || fail "no short description"
(($(wc -l <<<"$description") >= 3)) || fail "no long description"
depends=$(field Depends)
[[ -n $depends ]] || fail "Depends is empty"
# Package names only, one a line, without version constraints.
depends_names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libsqlite3-0 libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done

# ---- Contents: exactly these files, owned by root -----------------------------
expected="./usr/bin/copyhop
./usr/bin/erasehop
./usr/bin/qsoexport
./usr/bin/qsokeep
./usr/bin/qsoreplay
./usr/share/doc/qsotools/README.md
./usr/share/doc/qsotools/copyright
./usr/share/doc/qsotools/docs/building.md
./usr/share/doc/qsotools/docs/deliberate-changes.md
./usr/share/doc/qsotools/docs/performance.md
./usr/share/doc/qsotools/docs/platforms.md
./usr/share/doc/qsotools/docs/reading-adif.md
./usr/share/doc/qsotools/docs/windows.md
./usr/share/doc/qsotools/examples/example-log.sql
./usr/share/doc/qsotools/examples/qsokeep-nightly.service
./usr/share/doc/qsotools/examples/qsokeep-nightly.timer
./usr/share/man/man1/copyhop.1.gz
./usr/share/man/man1/erasehop.1.gz
./usr/share/man/man1/qsoexport.1.gz
./usr/share/man/man1/qsokeep.1.gz
./usr/share/man/man1/qsoreplay.1.gz
./usr/share/qsotools/contacts.sql"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
[[ $files == "$expected" ]] || fail "contents differ:"$'\n'"$(diff <(echo "$expected") <(echo "$files") || true)"
awk '$2 != "root/root" { bad = 1; print "not owned by root: " $6 }
     $1 ~ /^-/ && $6 ~ /usr\/bin\// && $1 != "-rwxr-xr-x" { bad = 1; print "program not 0755: " $6 }
     $6 !~ /usr\/bin\// && $1 ~ /^-/ && $1 != "-rw-r--r--" { bad = 1; print "file not 0644: " $6 }
     END { exit bad }' <<<"$listing" >&2 || fail "ownership or modes"

# ---- The unpacked programs ---------------------------------------------------
x=$scratch/root
dpkg -x "$deb" "$x"
programs=(qsokeep qsoreplay copyhop erasehop qsoexport)
for p in "${programs[@]}"; do
  bin=$x/usr/bin/$p
  # Only the system's libraries: no path into a build tree, none missing.
  if readelf -d "$bin" | grep -qE 'RPATH|RUNPATH'; then fail "$p carries a library search path"; fi
  if ldd "$bin" | grep -q 'not found'; then fail "$p: $(ldd "$bin" | grep 'not found')"; fi
  [[ $("$bin" --version) == "$p (qsotools) $version" ]] || fail "$p --version: $("$bin" --version)"
  [[ $("$bin" --help | head -n 1) == "usage: $p "* ]] || fail "$p --help: $("$bin" --help | head -n 1)"
done

# The README's example, with /usr standing for the unpacked root and a data
# directory name holding a blank; no display, as from cron. (A subshell on
# the left of || would run with errexit off, hence the status taken apart.)
set +e
(
  set -e
  export HOME=$scratch/home PATH=$x/usr/bin:$PATH
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  share=$x/usr/share
  log="$HOME/qso log"
  mkdir -p "$log"
  sqlite3 "$log/Contacts.DB" < "$share/qsotools/contacts.sql"
  sqlite3 "$log/Contacts.DB" < "$share/doc/qsotools/examples/example-log.sql"
  qsokeep "$log" 2> "$scratch/keep.err"
  [[ ! -s $scratch/keep.err ]] || { echo "qsokeep wrote to stderr:"; cat "$scratch/keep.err"; exit 1; }
  rows=$(sqlite3 "$log/Contacts.DB" 'SELECT count(*) FROM Contacts')
  records=$(grep -o '<eor>' "$log/SysBackup.adi" | wc -l)
  [[ $rows -gt 0 && $records == "$rows" ]] || { echo "$rows rows but $records records"; exit 1; }

  mkdir "$HOME/restored"
  sqlite3 "$HOME/restored/Contacts.DB" < "$share/qsotools/contacts.sql"
  cp "$log/SysBackup.adi" "$HOME/restored/"
  echo K1OP | qsoreplay "$HOME/restored" 2> "$scratch/replay.err"
  grep -q ": $rows rows added, 0 dropped" "$scratch/replay.err" || { cat "$scratch/replay.err"; exit 1; }
  [[ $(sqlite3 "$HOME/restored/Contacts.DB" 'SELECT count(*) FROM Contacts') == "$rows" ]]

  mkdir "$HOME/copy"
  [[ -z $(copyhop SysBackup.adi "$HOME/restored" "$HOME/copy" 2>&1) ]]
  cmp "$log/SysBackup.adi" "$HOME/copy/SysBackup.adi"
  [[ -z $(erasehop "$HOME/copy/SysBackup.adi" 2>&1) ]]
  [[ ! -e $HOME/copy/SysBackup.adi ]]
)
example_status=$?
set -e
((example_status == 0)) || fail "the README example failed on the unpacked programs"

# ---- The README and the pages it links ------------------------------------------
# Every link of the installed README into docs/, and every link between those
# pages, names a file of the package (links out of the documentation, such
# as ../bench/README.md, point into the source tree and are not followed).
doc=$x/usr/share/doc/qsotools
readme_links=$(grep -o '](docs/[^)#]*' "$doc/README.md" | cut -c3- | sort -u || true)
[[ -n $readme_links ]] || fail "the installed README links no page of docs/"
for link in $readme_links; do
  [[ -f $doc/$link ]] || fail "the README links $link, which the package lacks"
done
for page in "$doc"/docs/*.md; do
  for link in $(grep -o '](\(\.\./README\.md\|[a-z-]*\.md\)' "$page" | cut -c3- | sort -u || true); do
    [[ -f $doc/docs/$link ]] || fail "$(basename "$page") links $link, which the package lacks"
  done
done

# ---- Manual pages --------------------------------------------------------------
for p in "${programs[@]}"; do
  page=$x/usr/share/man/man1/$p.1.gz
  for warnings in --warnings --warnings=w; do
    out=$(MANWIDTH=80 man "$warnings" -l "$page" 2>&1 >/dev/null) || fail "$p.1 does not render"
    [[ -z $out ]] || fail "$p.1 ($warnings): $out"
  done
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  width=$(LC_ALL=C.UTF-8 wc -L <<<"$text")
  ((width <= 80)) || fail "$p.1 renders $width columns wide"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "WITHOUT A DISPLAY" "EXIT STATUS" FILES GUARANTEES EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "$p.1 has no $section section"
  done
done

# ---- The example systemd units -----------------------------------------------------
if command -v systemd-analyze >/dev/null; then
  units=$scratch/units
  mkdir -p "$units" "$scratch/runtime"
  cp "$x"/usr/share/doc/qsotools/examples/qsokeep-nightly.{service,timer} "$units/"
  # verify checks that the program exists: point it into the unpacked root.
  sed -i "s|/usr/bin/qsokeep|$x/usr/bin/qsokeep|" "$units/qsokeep-nightly.service"
  # Any message (an unknown key, a missing manual page) counts as a failure.
  out=$(XDG_RUNTIME_DIR=$scratch/runtime MANPATH=$x/usr/share/man \
    systemd-analyze verify --user "$units/qsokeep-nightly.service" "$units/qsokeep-nightly.timer" 2>&1) ||
    fail "systemd-analyze verify failed"
  [[ -z $out ]] || fail "systemd-analyze verify: $out"
else
  echo "package-check: systemd-analyze not found; the example units were NOT verified"
fi

if ((failures)); then
  echo "package check FAILED ($failures problems): $deb" >&2
  exit 1
fi
echo "package check passed: $deb"
