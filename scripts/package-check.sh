#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them without
# installing them: their file lists and control fields (no Qt in what the
# programs' package depends on), then the programs, unpacked with dpkg -x into
# a throwaway directory: the README's example without a display, with the
# programs' package alone, and with the windows' package added the two
# windows in a private X server; the links of the README into docs/; the
# manual pages rendered with warnings on; and the example systemd units
# verified where systemd-analyze exists.
#   BUILD_DIR  the build to package (see scripts/package.sh)
#   JOBS       parallel build jobs (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
failures=0
fail() { echo "package-check: $*" >&2; failures=$((failures + 1)); }

packages=$(bash "$root/scripts/package.sh" | tail -n 2)
gui_deb=$(head -n 1 <<<"$packages")
deb=$(tail -n 1 <<<"$packages")
echo "== checking $deb and $gui_deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ---- Control fields ----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
gui_field() { dpkg-deb -f "$gui_deb" "$1"; }
# Package names only, one a line, without version constraints.
names_of() { sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$1"; }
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
depends_names=$(names_of "$depends")
for lib in libsqlite3-0 libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done
# A machine without a display installs the programs without Qt or X.
if grep -qiE '^(libqt|qt6-|libxcb|libx11)' <<<"$depends_names"; then
  fail "Depends names window libraries: $depends"
fi
recommends=$(field Recommends)
[[ $recommends == *"qsotools-gui (= $version)"* ]] || fail "Recommends lacks qsotools-gui (= $version): $recommends"

# The windows' package: the Qt libraries, and the programs of its version.
[[ $(basename "$gui_deb") == "qsotools-gui_${version}_${arch}.deb" ]] || fail "file name $(basename "$gui_deb")"
[[ $(gui_field Package) == qsotools-gui ]] || fail "Package is '$(gui_field Package)'"
[[ $(gui_field Version) == "$version" ]] || fail "qsotools-gui Version is '$(gui_field Version)'"
[[ $(gui_field Architecture) == "$arch" ]] || fail "qsotools-gui Architecture is '$(gui_field Architecture)'"
[[ $(gui_field Section) == hamradio ]] || fail "qsotools-gui Section is '$(gui_field Section)'"
gui_description=$(gui_field Description)
(($(wc -l <<<"$gui_description") >= 3)) || fail "qsotools-gui has no long description"
[[ $(head -n 1 <<<"$gui_description") != "$(head -n 1 <<<"$description")" ]] || fail "both packages have one summary"
gui_depends=$(gui_field Depends)
[[ $gui_depends == *"qsotools (= $version)"* ]] || fail "qsotools-gui Depends lacks qsotools (= $version): $gui_depends"
gui_depends_names=$(names_of "$gui_depends")
for lib in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libc6; do
  grep -qxF "$lib" <<<"$gui_depends_names" || fail "qsotools-gui Depends lacks $lib: $gui_depends"
done

# ---- Contents: exactly these files, owned by root -----------------------------
expected="./usr/bin/copyhop
./usr/bin/erasehop
./usr/bin/qsoexport
./usr/bin/qsoimport
./usr/bin/qsokeep
./usr/bin/qsoreplay
./usr/share/doc/qsotools/README.md
./usr/share/doc/qsotools/copyright
./usr/share/doc/qsotools/docs/building.md
./usr/share/doc/qsotools/docs/deliberate-changes.md
./usr/share/doc/qsotools/docs/performance.md
./usr/share/doc/qsotools/docs/platforms.md
./usr/share/doc/qsotools/docs/reading-adif.md
./usr/share/doc/qsotools/docs/reading-adx.md
./usr/share/doc/qsotools/docs/windows.md
./usr/share/doc/qsotools/examples/example-log.sql
./usr/share/doc/qsotools/examples/qsokeep-nightly.service
./usr/share/doc/qsotools/examples/qsokeep-nightly.timer
./usr/share/man/man1/copyhop.1.gz
./usr/share/man/man1/erasehop.1.gz
./usr/share/man/man1/qsoexport.1.gz
./usr/share/man/man1/qsoimport.1.gz
./usr/share/man/man1/qsokeep.1.gz
./usr/share/man/man1/qsoreplay.1.gz
./usr/share/qsotools/contacts.sql"
gui_expected="./usr/lib/qsotools/qsokeep-window.so
./usr/lib/qsotools/qsoreplay-window.so
./usr/share/doc/qsotools-gui/copyright"
for pair in "$deb:$expected" "$gui_deb:$gui_expected"; do
  package=${pair%%:*}
  want=${pair#*:}
  listing=$(dpkg-deb -c "$package")
  files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
  [[ $files == "$want" ]] || fail "contents of $(basename "$package") differ:"$'\n'"$(diff <(echo "$want") <(echo "$files") || true)"
  awk '$2 != "root/root" { bad = 1; print "not owned by root: " $6 }
       $1 ~ /^-/ && $6 ~ /usr\/bin\// && $1 != "-rwxr-xr-x" { bad = 1; print "program not 0755: " $6 }
       $6 !~ /usr\/bin\// && $1 ~ /^-/ && $1 != "-rw-r--r--" { bad = 1; print "file not 0644: " $6 }
       END { exit bad }' <<<"$listing" >&2 || fail "ownership or modes in $(basename "$package")"
done

# ---- The unpacked programs ---------------------------------------------------
x=$scratch/root
dpkg -x "$deb" "$x"
programs=(qsokeep qsoreplay copyhop erasehop qsoexport qsoimport)
for p in "${programs[@]}"; do
  bin=$x/usr/bin/$p
  # Only the system's libraries: no path into a build tree, none missing,
  # nothing of a window toolkit.
  if readelf -d "$bin" | grep -qE 'RPATH|RUNPATH'; then fail "$p carries a library search path"; fi
  if ldd "$bin" | grep -q 'not found'; then fail "$p: $(ldd "$bin" | grep 'not found')"; fi
  if ldd "$bin" | grep -qE 'libQt|libxcb'; then fail "$p links a window library: $(ldd "$bin" | grep -E 'libQt|libxcb')"; fi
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

# ---- Windows: none without qsotools-gui, both with it ---------------------------
# Where a window could be shown (Qt's offscreen platform needs no server), the
# programs' package alone says there is no window and backs up headless.
log=$scratch/winlog
mkdir -p "$log"
sqlite3 "$log/Contacts.DB" < "$x/usr/share/qsotools/contacts.sql"
sqlite3 "$log/Contacts.DB" < "$x/usr/share/doc/qsotools/examples/example-log.sql"
rows=$(sqlite3 "$log/Contacts.DB" 'SELECT count(*) FROM Contacts')
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$x/usr/bin/qsokeep" "$log" 2>&1) ||
  fail "qsokeep without qsotools-gui failed: $out"
[[ $out == *"qsokeep: no window: "*"running without one"* ]] || fail "qsokeep without qsotools-gui did not say why there is no window: $out"
[[ $(grep -o '<eor>' "$log/SysBackup.adi" | wc -l) == "$rows" ]] || fail "qsokeep without qsotools-gui did not back up"

dpkg -x "$gui_deb" "$x"
for module in "$x"/usr/lib/qsotools/*.so; do
  if readelf -d "$module" | grep -qE 'RPATH|RUNPATH'; then fail "$(basename "$module") carries a library search path"; fi
  if ldd "$module" | grep -q 'not found'; then fail "$(basename "$module"): $(ldd "$module" | grep 'not found')"; fi
done
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  # -noreset: the server must not restart between the two programs, when
  # the last client leaves, or the next one may find no display.
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$scratch/display" 2>/dev/null &
  xvfb_pid=$!
  # set -e holds in the trap too: a server already gone must not fail the check.
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
  for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.1; done
  display=:$(head -n 1 "$scratch/display")
  # qsokeep shows "Backing Up Data", backs up and closes itself: the loader
  # saw its window library and Qt, and it never fell back to headless.
  rm -f "$log/SysBackup.adi"
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" LD_DEBUG=files \
    timeout 60 "$x/usr/bin/qsokeep" "$log" 2>"$scratch/keep-window.err" || fail "qsokeep in a window failed"
  grep -q 'file=.*qsokeep-window.so' "$scratch/keep-window.err" || fail "qsokeep loaded no window library"
  grep -q 'file=libQt6Widgets' "$scratch/keep-window.err" || fail "qsokeep in a window loaded no Qt"
  if grep -q 'no window' "$scratch/keep-window.err"; then fail "qsokeep with qsotools-gui ran without a window"; fi
  [[ $(grep -o '<eor>' "$log/SysBackup.adi" | wc -l) == "$rows" ]] || fail "qsokeep in a window did not back up"
  # qsoreplay shows "Initial Setup" and waits: the callsign typed into it.
  restored=$scratch/winrestored
  mkdir -p "$restored"
  sqlite3 "$restored/Contacts.DB" < "$x/usr/share/qsotools/contacts.sql"
  cp "$log/SysBackup.adi" "$restored/"
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
    timeout 60 "$x/usr/bin/qsoreplay" "$restored" </dev/null 2>"$scratch/replay-window.err" &
  replay_pid=$!
  if window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name '^Initial Setup$' | head -n 1) && [[ -n $window ]]; then
    # No window manager in the server: the focus is given, not asked for.
    DISPLAY=$display xdotool windowfocus --sync "$window" type --delay 50 k1op ||
      fail "could not type into \"Initial Setup\""
    DISPLAY=$display xdotool key Return || fail "could not press Enter in \"Initial Setup\""
  else
    fail "qsoreplay showed no \"Initial Setup\" window"
  fi
  wait "$replay_pid" || fail "qsoreplay in a window failed: $(cat "$scratch/replay-window.err")"
  # Every row back; those whose record named no operator carry the callsign
  # typed, in capitals.
  [[ $(sqlite3 "$restored/Contacts.DB" 'SELECT count(*) FROM Contacts') == "$rows" ]] ||
    fail "qsoreplay in a window restored $(sqlite3 "$restored/Contacts.DB" 'SELECT count(*) FROM Contacts') of $rows rows"
  typed=$(sqlite3 "$restored/Contacts.DB" "SELECT count(*) FROM Contacts WHERE Operator = 'K1OP'")
  unnamed=$(sqlite3 "$log/Contacts.DB" "SELECT count(*) FROM Contacts WHERE coalesce(Operator, '') = ''")
  ((unnamed > 0 && typed == unnamed)) || fail "qsoreplay in a window: $typed rows carry the typed callsign, $unnamed should"
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
else
  echo "package-check: Xvfb or xdotool not found; the windows of qsotools-gui were NOT shown"
fi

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
