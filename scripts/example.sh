#!/usr/bin/env bash
# Installs, builds, makes a small example log and backs it up with qsokeep;
# then shows the backup file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# The Release build in build/ (preset default), the four programs only.
PRESET=default BUILD_DIR="" TARGETS="qsokeep qsoreplay copyhop erasehop" "$root/scripts/build.sh"
data=$root/example-data
rm -rf "$data"
mkdir -p "$data"
sqlite3 "$data/Contacts.DB" < "$root/log/contacts.sql"
sqlite3 "$data/Contacts.DB" < "$root/examples/example-log.sql"
# No display is needed: without one, qsokeep reports on standard error.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/build/bin/qsokeep" "$data"
echo "== $data/SysBackup.adi =="
cat -v "$data/SysBackup.adi"
