#!/usr/bin/env bash
# Reads the import table of each Windows program and fails when one imports
# what Windows 7 SP1 lacks: a DLL not listed in scripts/windows7-imports.txt,
# a function listed there as newer, an api-ms-win-* API set or the Universal
# CRT. A program that imports such a name does not start on Windows 7 at all
# (the loader refuses it before main).
#   check-windows-imports.sh PROGRAM.exe...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=$root/scripts/windows7-imports.txt
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
(($# > 0)) || { echo "usage: check-windows-imports.sh PROGRAM.exe..." >&2; exit 2; }

declare -A known_dll=() denied=()
while read -r kind a b since source; do
  case $kind in
    dll) known_dll[${a,,}]=1 ;;
    deny) denied[${a,,}:${b,,}]="Windows $since ($source)" ;;
    '' | '#'*) ;;
    *) echo "$list: unknown entry '$kind'" >&2; exit 2 ;;
  esac
done < <(sed 's/#.*//' "$list")

failures=0
for exe in "$@"; do
  name=$(basename "$exe")
  dump=$("$objdump" -p "$exe")
  # The PE header's versions: the loader refuses a program that asks for a
  # newer system than it is.
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    major=$(awk -v f="$field" '$1 == f { print $2 }' <<<"$dump")
    minor=$(awk -v f="${field/Major/Minor}" '$1 == f { print $2 }' <<<"$dump")
    if [[ -z $major || -z $minor ]] || ((major > 6 || (major == 6 && minor > 1))); then
      echo "$name: $field ${major:-?}.${minor:-?} is newer than Windows 7 (6.1)" >&2
      failures=$((failures + 1))
    fi
  done
  # "DLL Name: X" opens each DLL's imports; its functions follow as
  # "<vma> <hint> <name>" (ordinal-only imports have no name).
  imports=$(awk '/^[[:space:]]*DLL Name:/ { dll = $3; next }
                 /^[[:space:]]*$/ { dll = ""; next }
                 dll != "" && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF >= 3 { print dll, $3 }' <<<"$dump")
  dlls=$(awk '/^[[:space:]]*DLL Name:/ { print $3 }' <<<"$dump")
  [[ -n $dlls ]] || { echo "$name: no import table found" >&2; failures=$((failures + 1)); continue; }
  while read -r dll; do
    lower=${dll,,}
    if [[ $lower == api-ms-win-* || $lower == ext-ms-win-* ]]; then
      echo "$name: imports the API set $dll (Windows 7 has none without updates)" >&2
      failures=$((failures + 1))
    elif [[ $lower == ucrtbase.dll || $lower == vcruntime* || $lower == msvcp* ]]; then
      echo "$name: imports $dll (the Universal CRT or a Visual C++ runtime, not part of Windows 7)" >&2
      failures=$((failures + 1))
    elif [[ -z ${known_dll[$lower]:-} ]]; then
      echo "$name: imports $dll, which $list does not list as part of Windows 7" >&2
      failures=$((failures + 1))
    fi
  done <<<"$dlls"
  while read -r dll function; do
    [[ -n $dll ]] || continue
    key=${dll,,}:${function,,}
    if [[ -n ${denied[$key]:-} ]]; then
      echo "$name: imports $dll!$function, new in ${denied[$key]}" >&2
      failures=$((failures + 1))
    fi
  done <<<"$imports"
  echo "$name: $(wc -l <<<"$dlls") DLLs, $(grep -c . <<<"$imports") functions"
done
if ((failures > 0)); then
  echo "check-windows-imports: $failures import(s) or header field(s) Windows 7 SP1 lacks" >&2
  exit 1
fi
echo "check-windows-imports: every program starts on Windows 7 SP1"
