#!/usr/bin/env bash
# qsokeep.exe and qsoreplay.exe in their Win32 windows, run under wine in a
# private X server (Xvfb) and driven by keyboard with xdotool, as a user
# would. Screenshots of the windows are kept among the artifacts.
#   table_tool_windows.sh CASE WINE BIN_DIR TEST_BIN_DIR SCHEMA ARTIFACT_DIR
set -euo pipefail
case_name=$1 wine=$2 bin=$3 testbin=$4 schema=$5 artifacts=$6
export WINEDEBUG=-all
mkdir -p "$artifacts"
work=$(mktemp -d)
pids=()
xvfb=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case_name): $*" >&2
  for f in "$work"/*.out; do [[ -s $f ]] && { echo "--- $(basename "$f"):"; cat "$f"; } >&2; done
  exit 1
}

# Xvfb writes its display number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

winpath() { local p=$1; echo "Z:${p//\//\\}"; }

# A log made from the shipped table definition, with `sql` run in it.
make_log() { mkdir -p "$1" && sqlite3 "$1/Contacts.DB" <"$schema" && sqlite3 "$1/Contacts.DB" "${2:-SELECT 1}" >/dev/null; }

# Starts TOOL on DIR in the display; its pid in $started.
start() {
  "$wine" "$bin/$1.exe" "$(winpath "$2")" >"$work/$1.out" 2>&1 &
  started=$!
  pids+=("$started")
}

# Waits up to SECONDS for PID to end; its exit code in $code.
wait_end() {
  local pid=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end by itself within $seconds s"
  code=0
  wait "$pid" || code=$?
}

# The visible window whose title is exactly TITLE, waited for up to SECONDS.
window() {
  local title=$1 seconds=${2:-60} w
  for _ in $(seq $((seconds * 5))); do
    w=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) || true
    [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
visible() { [[ -n $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null) ]]; }

# Gives the window the keyboard, then the keys; wine may take the focus a
# moment after X has given it.
keys_to() {
  local w=$1; shift
  xdotool windowfocus "$w" 2>/dev/null || true
  sleep 0.3
  xdotool "$@"
}

# Answers the message box titled TITLE with Enter, again until it is gone.
answer_box() {
  local w
  for _ in $(seq 50); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [[ -z $w ]] && return 0
    keys_to "$w" key Return
    sleep 0.3
  done
  fail "the box '$1' would not go"
}

# Clicks the close box of window W. Without a window manager wine draws the
# caption itself, the close box at its right end; the first click may only
# activate the window, so it clicks twice.
click_close_box() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  for _ in 1 2; do
    xdotool mousemove $((X + WIDTH - 11)) $((Y + 10)) click 1
    sleep 0.4
  done
}

# A picture of the window titled TITLE kept as NAME.png; prints what text
# recognition reads in it (enlarged and grey, small bold text reads well).
read_window() {
  local w png=$artifacts/$2.png
  w=$(window "$1") || fail "no window '$1' to take a picture of"
  import -window "$w" "$png"
  convert "$png" -colorspace Gray -resize 400% "$work/ocr.png"
  # One line: a long text may be read as two.
  tesseract "$work/ocr.png" - 2>/dev/null | tr -s ' \n' ' '
}

# Every byte value but NUL, tag-like text and line breaks, as a person's
# remarks may hold.
hostile_hex() {
  local hex="" b
  for b in $(seq 1 255); do hex+=$(printf '%02X' "$b"); done
  hex+=$(printf '<eor> <call:4>X\r\n\n' | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
  echo "$hex"
}

# The system's scale for programs started from now on (96 is 100 %).
set_dpi() {
  "$wine" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    fail "the scale could not be set"
}

# The width and height of window W, caption included, as "W H".
size_of() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$WIDTH $HEIGHT"
}

case $case_name in
windows_at_150_percent)
  # Each window at 144 dpi: half as large again as designed, its caption
  # whole. The prefix's scale is put back as soon as a program has read it.
  # One at a time: both are centred, and one would hide the other.
  trap 'set_dpi 96; cleanup' EXIT
  mkdir -p "$work/keep"
  printf 'not a database, so opening it fails.............' >"$work/keep/Contacts.DB"
  set_dpi 144
  start qsokeep "$work/keep"
  window qsokeep >/dev/null || fail "no error box"
  set_dpi 96
  answer_box qsokeep
  sleep 0.5
  w=$(window "Backing Up Data") || fail "no Backing Up Data window"
  read -r width height <<<"$(size_of "$w")"
  ((width >= 287 * 3 / 2 && height >= 51 * 3 / 2)) || fail "Backing Up Data is ${width}x$height"
  seen=$(read_window "Backing Up Data" qsokeep-win32-window-150)
  [[ $seen == *"About to Backup Data..."* ]] || fail "the caption reads: $seen"
  kill "$started"
  wait "$started" || true

  make_log "$work/replay"
  set_dpi 144
  start qsoreplay "$work/replay"
  w=$(window "Initial Setup") || fail "no Initial Setup window"
  set_dpi 96
  keys_to "$w" type --delay 40 'k1op'
  read -r width height <<<"$(size_of "$w")"
  ((width >= 263 * 3 / 2 && height >= 128 * 3 / 2)) || fail "Initial Setup is ${width}x$height"
  seen=$(read_window "Initial Setup" qsoreplay-win32-window-150)
  [[ $seen == *"Please enter your callsign"* ]] || fail "the caption reads: $seen"
  ;;
windows_alike_on_the_windows_7_path)
  # Windows 7 has no per-monitor DPI functions: the windows then take the
  # system DPI. Forced here with QSO_TEST_SYSTEM_DPI, at 96 and at 144 dpi,
  # each window must have the same size and the same pixels as by the
  # per-monitor functions (a few pixels of the blinking caret aside).
  trap 'set_dpi 96; cleanup' EXIT
  mkdir -p "$work/keep"
  printf 'not a database, so opening it fails.............' >"$work/keep/Contacts.DB"
  make_log "$work/replay"
  shot() {  # TOOL DPI PATH: starts TOOL, keeps its window's picture and size
    local tool=$1 dpi=$2 path=$3 title w
    set_dpi "$dpi"
    if [[ $path == system ]]; then export QSO_TEST_SYSTEM_DPI=1; else unset QSO_TEST_SYSTEM_DPI; fi
    start "$tool" "$work/$([[ $tool == qsokeep ]] && echo keep || echo replay)"
    unset QSO_TEST_SYSTEM_DPI
    if [[ $tool == qsokeep ]]; then
      title="Backing Up Data"
      window qsokeep >/dev/null || fail "no error box ($dpi dpi, $path)"
      answer_box qsokeep
      sleep 0.5
    else
      title="Initial Setup"
    fi
    w=$(window "$title") || fail "no $title window ($dpi dpi, $path)"
    sleep 1
    import -window "$w" "$artifacts/$tool-win32-$dpi-dpi-$path.png"
    size_of "$w" >"$work/$tool-$dpi-$path.size"
    kill "$started"
    wait "$started" || true
  }
  for tool in qsokeep qsoreplay; do
    for dpi in 96 144; do
      shot "$tool" "$dpi" per_monitor
      shot "$tool" "$dpi" system
      a=$(cat "$work/$tool-$dpi-per_monitor.size") b=$(cat "$work/$tool-$dpi-system.size")
      [[ $a == "$b" ]] || fail "$tool at $dpi dpi: ${a/ /x} by the per-monitor functions, ${b/ /x} by the system DPI"
      read -r width height <<<"$b"
      if [[ $tool == qsokeep ]]; then want_w=287 want_h=51; else want_w=263 want_h=128; fi
      ((width >= want_w * dpi / 96 && height >= want_h * dpi / 96)) ||
        fail "$tool at $dpi dpi is ${width}x$height by the system DPI"
      differ=$(compare -metric AE "$artifacts/$tool-win32-$dpi-dpi-per_monitor.png" \
        "$artifacts/$tool-win32-$dpi-dpi-system.png" null: 2>&1 || true)
      [[ $differ =~ ^[0-9]+$ ]] || fail "$tool at $dpi dpi: the pictures could not be compared: $differ"
      ((differ <= 64)) || fail "$tool at $dpi dpi: $differ pixels differ between the two paths"
    done
  done
  ;;
keep_backs_up_and_closes_itself)
  rows="INSERT INTO Contacts(Date,Time,Callsign,Name) VALUES('2024/03/01','14:30:00','K1AB','J$(printf '\xc3\xb6')rg');
        INSERT INTO Contacts(Date,Time,Callsign,Remarks) VALUES('2024/03/02','09:15:00','W1AW',CAST(X'$(hostile_hex)' AS TEXT));"
  make_log "$work/win" "$rows"
  make_log "$work/headless" "$rows"
  start qsokeep "$work/win"
  wait_end "$started" 60
  [[ $code == 0 ]] || fail "exit code $code"
  [[ -s $work/qsokeep.out ]] && fail "output in window mode: $(cat "$work/qsokeep.out")"
  backup=$work/win/SysBackup.adi
  [[ $(head -c 200 "$backup") == "<qso_date:8>20240301<time_on:6>143000<call:4>K1AB<name:5>J"* ]] ||
    fail "backup starts: $(head -c 80 "$backup")"
  [[ $(grep -o '<eor>' "$backup" | wc -l) == 3 ]] || fail "want 2 records and the one tag-like remark"
  # The window's run writes the same bytes as the run without a display.
  DISPLAY= "$wine" "$bin/qsokeep.exe" "$(winpath "$work/headless")" 2>/dev/null || fail "headless run failed"
  cmp "$backup" "$work/headless/SysBackup.adi" || fail "the window's backup differs from the headless one"
  ;;
keep_error_box_stays_until_answered_then_closes)
  mkdir -p "$work/log"
  printf 'not a database, so opening it fails.............' >"$work/log/Contacts.DB"
  start qsokeep "$work/log"
  window qsokeep >/dev/null || fail "no error box"
  visible "Backing Up Data" || fail "the window went while its box is open"
  box=$(read_window qsokeep qsokeep-win32-error-box)
  # (the one-letter word is misread now and then)
  [[ $box == *"Contacts"*"file is not"*"database"* ]] || fail "the box reads: $box"
  answer_box qsokeep
  sleep 0.5
  visible "Backing Up Data" || fail "the window did not stay after the box"
  kill -0 "$started" || fail "the program ended"
  seen=$(read_window "Backing Up Data" qsokeep-win32-window)
  [[ $seen == *"About to Backup Data..."* ]] || fail "the caption reads: $seen"
  # The user closes it; the program ends with 0, the box having told.
  click_close_box "$(window "Backing Up Data")"
  wait_end "$started" 30
  [[ $code == 0 ]] || fail "exit code $code"
  ;;
replay_typed_callsign_and_enter_restore)
  make_log "$work/log"
  printf '<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n' >"$work/log/SysBackup.adi"
  start qsoreplay "$work/log"
  w=$(window "Initial Setup") || fail "no window"
  # Small letters typed become capitals; the 16th character is refused.
  keys_to "$w" type --delay 40 'k1opabcdefghijkl'
  seen=$(read_window "Initial Setup" qsoreplay-win32-window)
  [[ $seen == *"Please enter your callsign"* ]] || fail "the caption reads: $seen"
  # Escape does not close the window before the run.
  keys_to "$w" key Escape
  sleep 0.5
  visible "Initial Setup" || fail "Escape closed the window before the run"
  # Nor does the close box.
  click_close_box "$w"
  sleep 0.5
  visible "Initial Setup" || fail "the close box closed the window before the run"
  keys_to "$w" key Return
  wait_end "$started" 60
  [[ $code == 0 ]] || fail "exit code $code"
  got=$(sqlite3 -separator '|' "$work/log/Contacts.DB" "SELECT Callsign, Operator FROM Contacts")
  [[ $got == "K1AB|K1OPABCDEFGHIJK" ]] || fail "rows: $got"
  ;;
replay_pasted_callsign_kept_as_pasted)
  make_log "$work/log"
  printf '<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n' >"$work/log/SysBackup.adi"
  start qsoreplay "$work/log"
  w=$(window "Initial Setup") || fail "no window"
  # Pasted text keeps its case; a letter typed after it becomes a capital.
  "$wine" "$testbin/set_clipboard.exe" 'k1op/p' || fail "the clipboard could not be set"
  keys_to "$w" key ctrl+v
  keys_to "$w" type --delay 40 'm'
  keys_to "$w" key Return
  wait_end "$started" 60
  [[ $code == 0 ]] || fail "exit code $code"
  got=$(sqlite3 "$work/log/Contacts.DB" "SELECT Operator FROM Contacts")
  [[ $got == "k1op/pM" ]] || fail "operator: $got"
  ;;
replay_unopenable_backup_told)
  make_log "$work/log"
  printf '<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n' >"$work/log/SysBackup.adi"
  # Another program holds the backup open and shares no reading.
  "$wine" "$testbin/hold_file.exe" "$(winpath "$work/log/SysBackup.adi")" 120 >"$work/held" 2>&1 &
  pids+=("$!")
  for _ in $(seq 300); do grep -q held "$work/held" && break; sleep 0.1; done
  grep -q held "$work/held" || fail "the backup could not be held open"
  start qsoreplay "$work/log"
  w=$(window "Initial Setup") || fail "no window"
  keys_to "$w" type --delay 40 'k1op'
  keys_to "$w" key Return
  box=$(read_window qsoreplay qsoreplay-win32-unopenable-box)
  [[ $box == *"Unable to open ADIF file."* ]] || fail "the box reads: $box"
  answer_box qsoreplay
  wait_end "$started" 60
  [[ $code == 0 ]] || fail "exit code $code"
  [[ $(sqlite3 "$work/log/Contacts.DB" "SELECT COUNT(*) FROM Contacts") == 0 ]] || fail "rows were added"
  ;;
replay_without_backup_ends_silently)
  make_log "$work/log"
  start qsoreplay "$work/log"
  w=$(window "Initial Setup") || fail "no window"
  keys_to "$w" type --delay 40 'k1op'
  keys_to "$w" key Return
  # A box would wait for an answer: the program ends by itself.
  wait_end "$started" 60
  [[ $code == 0 ]] || fail "exit code $code"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "PASS ($case_name)"
