#!/usr/bin/env bash
# The layout rule, checked: only platform/ talks to the operating system.
# Fails, naming file and line, on
#  - an #include of a POSIX or Windows system header (the lists below) outside
#    platform/; the window API (WINDOW_HEADERS) is also allowed in ui/win32/
#    and the two Win32 forms, which are the Windows windows themselves;
#  - std::filesystem or <filesystem> outside platform/ (on Windows it reads
#    narrow paths in the ANSI code page, while paths here are UTF-8);
#  - getenv outside platform/ (the same code-page trouble on Windows; ask
#    platform::environment_variable).
# Only the product is checked. tests/, bench/ and fuzz/ are not: they make
# their fixtures (named pipes, links, permissions, killed children, files of
# a chosen size) with the system's own calls, independently of the code they
# check, so that a fault in platform/ cannot hide itself; none of them ships.
# Build trees (build*/) are skipped too. Needs only bash, find and GNU grep.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# POSIX headers beyond ISO C and C++ (<signal.h>, <stdio.h> are ISO C, but
# <signal.h> also brings kill() and sigaction(): listed; the C++ forms such as
# <csignal> stay allowed).
POSIX_HEADERS=(
  unistd.h fcntl.h dirent.h poll.h signal.h spawn.h pthread.h termios.h
  pwd.h grp.h dlfcn.h netdb.h sched.h semaphore.h syslog.h utime.h glob.h
  fnmatch.h libgen.h ftw.h mqueue.h langinfo.h aio.h utmpx.h
  'sys/[A-Za-z0-9_]*\.h' 'netinet/[A-Za-z0-9_]*\.h' 'arpa/[A-Za-z0-9_]*\.h'
  'linux/[A-Za-z0-9_]*\.h'
)
# Windows headers of the window API: allowed in the Win32 window code.
WINDOW_HEADERS=(
  windows.h windef.h winuser.h wingdi.h commctrl.h commdlg.h uxtheme.h
  dwmapi.h shellscalingapi.h
)
# Other Windows and Microsoft C runtime headers: platform/ only.
WINDOWS_HEADERS=(
  winbase.h winnt.h winerror.h winreg.h winternl.h ntdef.h fileapi.h
  handleapi.h processthreadsapi.h synchapi.h libloaderapi.h errhandlingapi.h
  shellapi.h shlobj.h shlwapi.h shtypes.h knownfolders.h objbase.h ole2.h
  winsock2.h ws2tcpip.h psapi.h tlhelp32.h dbghelp.h userenv.h
  io.h direct.h process.h share.h conio.h
)

# Where each rule allows what it forbids elsewhere.
window_code() {
  case $1 in
    platform/* | ui/win32/* | qsokeep/keep_win32_form.* | qsoreplay/replay_win32_form.*) return 0 ;;
  esac
  return 1
}

alternatives() { local IFS='|'; echo "$*"; }
# ERE: the dots of plain names escaped; the patterns (sys/...) are ERE already.
esc() {
  local out=() h
  for h in "$@"; do
    if [[ $h == *'['* ]]; then out+=("$h"); else out+=("${h//./\\.}"); fi
  done
  alternatives "${out[@]}"
}
posix_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($(esc "${POSIX_HEADERS[@]}"))>"
window_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($(esc "${WINDOW_HEADERS[@]}"))>"
# Windows names are matched in any letter case (<Windows.h> is common).
windows_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($(esc "${WINDOWS_HEADERS[@]}"))>"
# std::filesystem in code (not in a // comment), or its header.
filesystem_re='^(([^/]|/[^/])*std::(experimental::)?filesystem|[[:space:]]*#[[:space:]]*include[[:space:]]*<(experimental/)?filesystem>)'

# getenv in code (not in a // comment), with or without std::.
getenv_re='^([^/]|/[^/])*(std::|::|[^[:alnum:]_:])getenv[[:space:]]*\('

failures=0
report() { echo "$1: $2" >&2; failures=$((failures + 1)); }

while IFS= read -r -d '' file; do
  file=${file#./}
  case $file in platform/*) continue ;; esac
  while IFS=: read -r line _; do
    report "$file:$line" "POSIX system header outside platform/"
  done < <(grep -nE "$posix_re" "$file" || true)
  while IFS=: read -r line _; do
    report "$file:$line" "Windows system header outside platform/"
  done < <(grep -niE "$windows_re" "$file" || true)
  if ! window_code "$file"; then
    while IFS=: read -r line _; do
      report "$file:$line" "Windows window header outside platform/, ui/win32/ and the Win32 forms"
    done < <(grep -niE "$window_re" "$file" || true)
  fi
  while IFS=: read -r line _; do
    report "$file:$line" "std::filesystem outside platform/ (paths are UTF-8 text; ask platform/)"
  done < <(grep -nE "$filesystem_re" "$file" || true)
  while IFS=: read -r line _; do
    report "$file:$line" "getenv outside platform/ (ask platform::environment_variable)"
  done < <(grep -nE "$getenv_re" "$file" || true)
done < <(find . \( -path ./.git -o -path './build*' -o -path ./tests -o -path ./bench -o -path ./fuzz \) -prune -o \
  -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' -o -name '*.h' -o -name '*.hh' \
  -o -name '*.hpp' -o -name '*.inl' -o -name '*.in' -o -name '*.rc' -o -name '*.mm' \) -print0)

if ((failures > 0)); then
  echo "check-layout: $failures place(s) outside platform/ talk to the operating system" >&2
  exit 1
fi
echo "check-layout: only platform/ talks to the operating system"
