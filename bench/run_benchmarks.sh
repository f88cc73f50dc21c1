#!/usr/bin/env bash
# Runs the whole benchmark suite and prints one table: our tools beside the
# limits of this machine (the sqlite3 shell's ordered export, a minimal SQLite
# program that only reads the rows in backup order, a minimal SQLite insert
# program, a plain read of the backup file), the export to standard
# ADIF beside the backup, and the backup of the same rows from a Paradox
# table beside the one from SQLite, all on the same generated logs in the same
# run, so that the ratios hold on a noisy machine.
#
#   bench/run_benchmarks.sh
#
# Settings, all optional, from the environment:
#   QSO_BENCH_SIZES        log sizes in rows            (default "10000 100000 1000000")
#   QSO_BENCH_ORDERS       entry orders                 (default "chronological shuffled")
#   QSO_BENCH_RUNS         timed runs per case          (default 5; one warm-up run more)
#   QSO_BENCH_RUNS_LARGE   timed runs per case from 1,000,000 rows on (default 3)
#   QSO_BENCH_PARADOX_SIZES  sizes also backed up from a Paradox table of the same
#                          rows (default "100000 1000000"; "" for none)
#   QSO_BENCH_SEED         generator seed               (default 20261214)
#   QSO_BENCH_BUILD        build directory, configured with the preset bench
#                                                       (default <repo>/build-bench)
#   QSO_BENCH_WORK         generated logs and scratch   (default <build>/bench-work)
#   QSO_BENCH_REPORT       markdown table written to    (default <build>/bench-results.md)
#   QSO_BENCH_MICRO_ROWS   rows of the in-memory log of the micro-benchmarks (default 100000)
#   QSO_BENCH_NO_BUILD=1   use the binaries as they are, do not configure or build
#   JOBS                   parallel build jobs           (default: nproc)
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${QSO_BENCH_BUILD:-$ROOT/build-bench}
SIZES=${QSO_BENCH_SIZES:-"10000 100000 1000000"}
ORDERS=${QSO_BENCH_ORDERS:-"chronological shuffled"}
RUNS=${QSO_BENCH_RUNS:-5}
RUNS_LARGE=${QSO_BENCH_RUNS_LARGE:-3}
PARADOX_SIZES=${QSO_BENCH_PARADOX_SIZES-"100000 1000000"}
SEED=${QSO_BENCH_SEED:-20261214}
WORK=${QSO_BENCH_WORK:-$BUILD/bench-work}
REPORT=${QSO_BENCH_REPORT:-$BUILD/bench-results.md}
export QSO_BENCH_MICRO_ROWS=${QSO_BENCH_MICRO_ROWS:-100000}
JOBS=${JOBS:-$(nproc)}
SCHEMA=$ROOT/log/contacts.sql
BIN=$BUILD/bin
CALLSIGN=K1AB

say() { printf '%s\n' "$*" >&2; }
die() { say "run_benchmarks: $*"; exit 1; }

for tool in sqlite3 cc cmake ninja; do
    command -v "$tool" >/dev/null || die "$tool is missing (apt install sqlite3 build-essential cmake ninja-build)"
done
[[ $RUNS =~ ^[0-9]+$ && $RUNS -ge 1 ]] || die "QSO_BENCH_RUNS must be a positive number"
[[ $RUNS_LARGE =~ ^[0-9]+$ && $RUNS_LARGE -ge 1 ]] || die "QSO_BENCH_RUNS_LARGE must be a positive number"
((RUNS >= 5)) || say "warning: $RUNS runs per case; reported figures want at least 5"
# Runs per case for a log of N rows: fewer for the largest logs, whose runs
# vary less and take most of the time.
runs_for() { if (($1 >= 1000000)); then echo "$RUNS_LARGE"; else echo "$RUNS"; fi; }
wants_paradox() { [[ " $PARADOX_SIZES " == *" $1 "* ]]; }
[[ -n ${EPOCHREALTIME:-} ]] || die "needs bash 5 (EPOCHREALTIME)"

# --- build -------------------------------------------------------------------
if [[ ${QSO_BENCH_NO_BUILD:-0} != 1 ]]; then
    if [[ ! -f $BUILD/CMakeCache.txt ]]; then
        say "== configuring $BUILD (preset bench: Release, benchmarks on)"
        cmake -S "$ROOT" --preset bench -B "$BUILD" >&2
    else
        cmake -DQSO_BUILD_BENCH=ON "$BUILD" >/dev/null
    fi
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
    [[ $build_type == Release ]] || say "warning: $BUILD is a '$build_type' build; figures are meant for Release"
    say "== building"
    keep_going=(-k)
    grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja' "$BUILD/CMakeCache.txt" && keep_going=(-k 0)
    # Keep going past a failing target: what did build can still be measured.
    if ! cmake --build "$BUILD" -j"$JOBS" -- "${keep_going[@]}" >&2; then
        say "warning: the build failed in part; binaries left over from earlier builds may be measured"
    fi
fi
for tool in qso_generate_log qso_insert_limit qso_scan_limit; do
    [[ -x $BIN/$tool ]] || die "$BIN/$tool not built"
done

mkdir -p "$WORK"
load_start=$(cut -d' ' -f1 /proc/loadavg)
awk -v l="$load_start" -v n="$(nproc)" 'BEGIN { exit !(l > n / 4) }' &&
    say "warning: load average $load_start at start; other work on the machine widens the spread"
RESULTS=$WORK/results.tsv
: >"$RESULTS"

# --- the memory sampler --------------------------------------------------------
# The peak resident set (getrusage's ru_maxrss, what /usr/bin/time calls %M)
# counts the pages a program maps from files, such as the log SQLite maps:
# those are the system's file cache, not the program's memory. The sampler
# runs the program as its own child, reads /proc/PID/status every 2 ms and
# keeps the peaks of RssAnon (private memory) and RssFile (pages mapped from
# files). It waits for SIGCHLD with the interval as time-out, so the program's
# end is seen at once and the timing is not stretched by a sleep.
SAMPLER=$WORK/tools/qso_mem_sampler
build_sampler() {
    local src=$WORK/tools/mem_sampler.c
    mkdir -p "$WORK/tools"
    cat >"$src.new" <<'EOF'
/* mem_sampler OUT INTERVAL_US PROGRAM [ARG...]: runs PROGRAM, samples its
   /proc/PID/status every INTERVAL_US and writes to OUT one line:
   ru_maxrss_kb peak_rss_anon_kb peak_rss_file_kb samples.
   Exits with PROGRAM's exit code (128 + signal when it was killed). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long field_kb(const char *text, const char *name)
{
    const char *p = strstr(text, name);
    return p ? strtol(p + strlen(name), NULL, 10) : -1;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s OUT INTERVAL_US PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }
    long interval_us = atol(argv[2]);
    struct timespec interval = {interval_us / 1000000, (interval_us % 1000000) * 1000};
    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);
    pid_t pid = fork();
    if (pid < 0) {
        perror("mem_sampler: fork");
        return 2;
    }
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &old, NULL);
        execvp(argv[3], argv + 3);
        fprintf(stderr, "mem_sampler: %s: %s\n", argv[3], strerror(errno));
        _exit(127);
    }
    char path[64], text[16384];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    long anon = 0, file = 0, samples = 0;
    int status = 0;
    struct rusage usage;
    for (;;) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            perror("mem_sampler: wait4");
            return 2;
        }
        int fd = open(path, O_RDONLY);
        if (fd >= 0) {
            ssize_t n = read(fd, text, sizeof text - 1);
            close(fd);
            if (n > 0) {
                text[n] = 0;
                /* A process that has exited but is not yet reaped has no memory lines. */
                long a = field_kb(text, "\nRssAnon:"), f = field_kb(text, "\nRssFile:");
                if (a >= 0 && f >= 0) {
                    ++samples;
                    if (a > anon) anon = a;
                    if (f > file) file = f;
                }
            }
        }
        sigtimedwait(&chld, NULL, &interval);
    }
    FILE *out = fopen(argv[1], "w");
    if (!out || fprintf(out, "%ld %ld %ld %ld\n", usage.ru_maxrss, anon, file, samples) < 0 || fclose(out) != 0) {
        perror("mem_sampler: writing the figures");
        return 2;
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
EOF
    if [[ ! -x $SAMPLER ]] || ! cmp -s "$src.new" "$src"; then
        cc -O2 -Wall -Wextra -Werror -x c -o "$SAMPLER" "$src.new" || die "the memory sampler does not compile"
        mv "$src.new" "$src"
    else
        rm -f "$src.new"
    fi
}
build_sampler
printf '%s\n' "$CALLSIGN" >"$WORK/callsign.txt"

# --- helpers -----------------------------------------------------------------
# The generated log for (rows, order), made once and kept while the generator's
# sources stay the same.
gen_stamp=$(cat "$ROOT"/bench/log_generator.cpp "$ROOT"/bench/log_generator.h \
    "$ROOT"/bench/generate_log.cpp "$SCHEMA" | cksum | cut -d' ' -f1)
pdx_stamp=$(cat "$ROOT"/bench/log_generator.cpp "$ROOT"/bench/log_generator.h \
    "$ROOT"/bench/generate_paradox_log.cpp | cksum | cut -d' ' -f1)
log_dir() { printf '%s/logs/%s-%s-seed%s' "$WORK" "$2" "$1" "$SEED"; }
ensure_log() {
    local rows=$1 order=$2 dir
    dir=$(log_dir "$rows" "$order")
    if [[ -f $dir/Contacts.DB && $(cat "$dir/stamp" 2>/dev/null) == "$gen_stamp" ]]; then
        return
    fi
    say "== generating $rows rows, $order"
    rm -rf "$dir"
    "$BIN/qso_generate_log" --rows "$rows" --order "$order" --seed "$SEED" --force "$dir"
    echo "$gen_stamp" >"$dir/stamp"
}

# The same rows as a Paradox table (Contacts.DB and Contacts.MB), made once.
paradox_dir() { printf '%s/logs/paradox-%s-%s-seed%s' "$WORK" "$2" "$1" "$SEED"; }
ensure_paradox() {
    local rows=$1 order=$2 dir
    dir=$(paradox_dir "$rows" "$order")
    if [[ -f $dir/Contacts.DB && $(cat "$dir/stamp" 2>/dev/null) == "$pdx_stamp" ]]; then
        return
    fi
    say "== generating $rows rows, $order, as a Paradox table"
    rm -rf "$dir"
    "$BIN/qso_generate_paradox_log" --rows "$rows" --order "$order" --seed "$SEED" --force "$dir" >/dev/null
    echo "$pdx_stamp" >"$dir/stamp"
}

median_of() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The cases of one log. Each case_NAME function sets CMD (an array), PREPARE
# (a function run untimed before each run, or ""), STDIN, STDOUT and
# SELF_TIMED (1: the program prints its own elapsed seconds as its last line).
#
# run_case NAME ROUND: one run of the case. Its seconds go to $WORK/t-NAME and
# its memory peaks (KB: resident set, RssAnon, RssFile) to $WORK/m-NAME,
# except in round 0, the warm-up that fills the page cache. Fails when the
# program does. The sampler runs the program itself (env execs it in place,
# so the process sampled is the program's own).
run_case() {
    local name=$1 round=$2 t0 t1 rc=0 secs one=$WORK/rss-one.txt
    "case_$name"
    [[ -z $PREPARE ]] || $PREPARE
    sync
    rm -f "$one"
    t0=$EPOCHREALTIME
    "$SAMPLER" "$one" 2000 "${CMD[@]}" <"$STDIN" >"$STDOUT" 2>"$WORK/stderr.txt" || rc=$?
    t1=$EPOCHREALTIME
    if ((rc != 0)); then
        say "   $name: exit code $rc"
        sed 's/^/   | /' "$WORK/stderr.txt" | tail -n 5 >&2
        return 1
    fi
    if [[ $SELF_TIMED == 1 ]]; then
        secs=$(tail -n 1 "$STDOUT")
    else
        secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
    fi
    if ((round > 0)); then
        echo "$secs" >>"$WORK/t-$name"
        cut -d' ' -f1-3 "$one" >>"$WORK/m-$name"
    fi
}

# stats NAME: sets M_MEDIAN, M_MIN, M_MAX (seconds), M_RSS_MB (peak resident
# set), M_PRIVATE_MB (peak RssAnon) and M_MAPPED_MB (peak RssFile), each the
# largest of all runs, from the case's files, and M_OK=1 when there are figures.
stats() {
    local times=$WORK/t-$1 mem=$WORK/m-$1
    M_OK=0 M_MEDIAN="" M_MIN="" M_MAX="" M_RSS_MB="" M_PRIVATE_MB="" M_MAPPED_MB=""
    [[ -s $times ]] || return 0
    M_OK=1
    M_MEDIAN=$(median_of <"$times")
    M_MIN=$(sort -g "$times" | head -n 1)
    M_MAX=$(sort -g "$times" | tail -n 1)
    read -r M_RSS_MB M_PRIVATE_MB M_MAPPED_MB < <(awk '
        { for (i = 1; i <= 3; i++) if ($i > peak[i]) peak[i] = $i }
        END { printf "%.1f %.1f %.1f\n", peak[1] / 1024, peak[2] / 1024, peak[3] / 1024 }' "$mem")
}

# keep_median: qsokeep's median seconds on this log, the yardstick of the
# cases measured beside it; nothing when it was not built or failed.
keep_median() {
    stats keep
    if [[ -x $BIN/qsokeep && -z ${failed[keep]:-} ]]; then printf '%s' "$M_MEDIAN"; fi
}

# One line of the table. Fields: case, rows, order, median, min, max, rows/s,
# MB/s, peak RSS, private, mapped, ratio, target, time verdict, memory verdict
# (judged on private).
emit() {
    local IFS=$'\t'
    echo "$*" >>"$RESULTS"
}
# emit_none CASE ROWS ORDER STATUS TARGET TIME_VERDICT MEMORY_VERDICT: a line
# without figures ("not built", FAILED, "no backup").
emit_none() { emit "$1" "$2" "$3" "$4" - - - - - - - - "$5" "$6" "$7"; }
fmt() { awk -v v="$1" -v f="$2" 'BEGIN { if (v == "" || v == "-") print "-"; else printf f, v }'; }
per_s() { awk -v n="$1" -v s="$2" 'BEGIN { if (n == "" || s <= 0) print "-"; else printf "%.0f", n / s }'; }
mb_per_s() { awk -v n="$1" -v s="$2" 'BEGIN { if (n == "" || s <= 0) print "-"; else printf "%.1f", n / 1e6 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b <= 0) print "-"; else printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v op="$2" -v lim="$3" 'BEGIN {
    if (v == "" || v == "-") { print "-"; exit }
    ok = (op == "<=") ? (v + 0 <= lim + 0) : (op == "<") ? (v + 0 < lim + 0) : (v + 0 >= lim + 0)
    print ok ? "PASS" : "MISS" }'; }

# emit_case CASE ROWS ORDER BYTES RATIO TARGET TIME_VERDICT MEMORY_VERDICT, from M_*.
emit_case() {
    local label=$1 rows=$2 order=$3 bytes=$4
    if ((M_OK)); then
        emit "$label" "$rows" "$order" "$(fmt "$M_MEDIAN" %.3f)" "$(fmt "$M_MIN" %.3f)" \
            "$(fmt "$M_MAX" %.3f)" "$(per_s "$rows" "$M_MEDIAN")" "$(mb_per_s "$bytes" "$M_MEDIAN")" \
            "$M_RSS_MB" "$M_PRIVATE_MB" "$M_MAPPED_MB" "$5" "$6" "$7" "$8"
    else
        emit_none "$label" "$rows" "$order" FAILED "$6" FAIL -
    fi
}

headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# The export limit: the sqlite3 shell reading in index order.
case_export() {
    CMD=(sqlite3 "$db" "SELECT * FROM Contacts ORDER BY Date, Time, Callsign")
    PREPARE="" STDIN=/dev/null STDOUT=$WORK/export.txt SELF_TIMED=0
}
# The scan limit: the rows in backup order, every column taken as text,
# nothing written; a whole process, timed like qsokeep.
case_scan() {
    CMD=("$BIN/qso_scan_limit" "$dir")
    PREPARE="" STDIN=/dev/null STDOUT=$WORK/scan.out SELF_TIMED=0
}
# qsokeep on the log itself, writing DIR/SysBackup.adi.
case_keep() {
    CMD=("${headless[@]}" "$BIN/qsokeep" "$dir")
    PREPARE="" STDIN=/dev/null STDOUT=$WORK/qsokeep.out SELF_TIMED=0
}
# The same with --verify: the new backup read back and compared with the log
# before it replaces the old one.
case_verify() {
    CMD=("${headless[@]}" "$BIN/qsokeep" --verify "$dir")
    PREPARE="" STDIN=/dev/null STDOUT=$WORK/qsokeep.out SELF_TIMED=0
}
# qsoexport of the same log to standard ADI and to ADX (written beside the
# log, so the file is replaced each run as a user's export would be).
case_exportadi() {
    CMD=("$BIN/qsoexport" "$dir" "$WORK/export.adi")
    PREPARE="" STDIN=/dev/null STDOUT=$WORK/qsoexport.out SELF_TIMED=0
}
case_exportadx() {
    CMD=("$BIN/qsoexport" "$dir" "$WORK/export.adx")
    PREPARE="" STDIN=/dev/null STDOUT=$WORK/qsoexport.out SELF_TIMED=0
}
# qsokeep on the same rows kept as a Paradox table.
case_paradox() {
    CMD=("${headless[@]}" "$BIN/qsokeep" "$pdir")
    PREPARE="" STDIN=/dev/null STDOUT=$WORK/qsokeep.out SELF_TIMED=0
}
# The I/O floor: one plain read of the backup file.
case_cat() {
    CMD=(cat "$backup")
    PREPARE="" STDIN=/dev/null STDOUT=/dev/null SELF_TIMED=0
}
# The insert limit: the same rows, in backup order, read from a file of
# rows into a fresh empty log, timed as a whole process like qsoreplay (the
# row file is written once per log, untimed).
ensure_rows() {
    local file=$dir/rows.bin
    if [[ -f $file && $(cat "$dir/rows.stamp" 2>/dev/null) == "$gen_stamp-$(cksum <"$ROOT/bench/insert_limit.cpp")" ]]; then
        return
    fi
    say "== writing the insert limit's row file"
    "$BIN/qso_insert_limit" --rows "$rows" --seed "$SEED" --write-rows "$file" >/dev/null
    echo "$gen_stamp-$(cksum <"$ROOT/bench/insert_limit.cpp")" >"$dir/rows.stamp"
}
prepare_insert() {
    rm -rf "$WORK/insert"
    mkdir -p "$WORK/insert"
    sqlite3 "$WORK/insert/Contacts.DB" <"$SCHEMA"
}
case_insert() {
    CMD=("$BIN/qso_insert_limit" --read-rows "$dir/rows.bin" "$WORK/insert")
    PREPARE=prepare_insert STDIN=/dev/null STDOUT=$WORK/insert.out SELF_TIMED=0
}
# qsoreplay of qsokeep's backup into a fresh empty log.
prepare_replay() {
    rm -rf "$WORK/replay"
    mkdir -p "$WORK/replay"
    sqlite3 "$WORK/replay/Contacts.DB" <"$SCHEMA"
    cp "$backup" "$WORK/replay/SysBackup.adi"
}
case_replay() {
    CMD=("${headless[@]}" "$BIN/qsoreplay" "$WORK/replay")
    PREPARE=prepare_replay STDIN=$WORK/callsign.txt STDOUT=$WORK/qsoreplay.out SELF_TIMED=0
}

# qsoimport of qsoexport's ADI of the log into a fresh empty log, and the same
# file again into the log it filled (every record a duplicate of the log).
prepare_import() {
    rm -rf "$WORK/import"
    mkdir -p "$WORK/import"
    sqlite3 "$WORK/import/Contacts.DB" <"$SCHEMA"
}
case_import() {
    CMD=("$BIN/qsoimport" --operator "$CALLSIGN" "$WORK/import" "$WORK/export.adi")
    PREPARE=prepare_import STDIN=/dev/null STDOUT=$WORK/qsoimport.out SELF_TIMED=0
}
# The log of the last import run, kept aside once and copied back before
# each run, so that every run meets the same full log.
prepare_reimport() {
    if [[ ! -f $WORK/reimport-base/Contacts.DB ]]; then
        prepare_import
        "$BIN/qsoimport" --operator "$CALLSIGN" "$WORK/import" "$WORK/export.adi" >/dev/null
        mkdir -p "$WORK/reimport-base"
        cp "$WORK/import/Contacts.DB" "$WORK/reimport-base/Contacts.DB"
    fi
    rm -rf "$WORK/reimport"
    mkdir -p "$WORK/reimport"
    cp "$WORK/reimport-base/Contacts.DB" "$WORK/reimport/Contacts.DB"
}
case_reimport() {
    CMD=("$BIN/qsoimport" --operator "$CALLSIGN" "$WORK/reimport" "$WORK/export.adi")
    PREPARE=prepare_reimport STDIN=/dev/null STDOUT=$WORK/qsoreimport.out SELF_TIMED=0
}

# --- end to end --------------------------------------------------------------
for rows in $SIZES; do
    for order in $ORDERS; do
        ensure_log "$rows" "$order"
        dir=$(log_dir "$rows" "$order")
        ensure_rows
        db=$dir/Contacts.DB
        backup=$dir/SysBackup.adi
        say "== $rows rows, $order"

        runs=$(runs_for "$rows")
        pdir=""
        if wants_paradox "$rows" && [[ -x $BIN/qso_generate_paradox_log && -x $BIN/qsokeep ]]; then
            ensure_paradox "$rows" "$order"
            pdir=$(paradox_dir "$rows" "$order")
        fi
        cases=(export scan)
        [[ -x $BIN/qsokeep ]] && cases+=(keep verify)
        [[ -n $pdir ]] && cases+=(paradox)
        cases+=(cat insert)
        [[ -x $BIN/qsoreplay ]] && cases+=(replay)
        [[ -x $BIN/qsoexport ]] && cases+=(exportadi exportadx)
        # The imports read the ADI the export case writes (made in round 0).
        [[ -x $BIN/qsoexport && -x $BIN/qsoimport ]] && cases+=(import reimport)
        rm -rf "$WORK/reimport-base"
        unset failed
        declare -A failed=()
        rm -f "$WORK"/t-* "$WORK"/m-*
        before=$(stat -c '%s %Y' "$db")

        # Rounds of one run per case rather than all runs of one case in a row:
        # whatever else the machine does then weighs on a case and its
        # baseline alike.
        for ((round = 0; round <= runs; round++)); do
            for name in "${cases[@]}"; do
                [[ -z ${failed[$name]:-} ]] || continue
                if [[ $name == cat || $name == replay ]]; then
                    if [[ ! -x $BIN/qsokeep || -n ${failed[keep]:-} ]]; then
                        failed[$name]="no backup"
                        continue
                    fi
                fi
                run_case "$name" "$round" || failed[$name]=FAILED
            done
        done

        # Untimed checks that each program did its whole job.
        backup_bytes=""
        if [[ -x $BIN/qsokeep && -z ${failed[keep]:-} ]]; then
            backup_bytes=$(stat -c %s "$backup")
            records=$(grep -c '<eor>' "$backup" || true)
            if [[ $records != "$rows" ]]; then
                say "   qsokeep wrote $records records for $rows rows"
                failed[keep]="WRONG OUTPUT"
            fi
        fi
        # The Paradox table's backup must be the very bytes of the SQLite one.
        if [[ -n $pdir && -z ${failed[paradox]:-} && -z ${failed[keep]:-} ]]; then
            if ! cmp -s "$backup" "$pdir/SysBackup.adi"; then
                say "   the backups of the Paradox table and of the SQLite log differ"
                failed[paradox]="WRONG OUTPUT"
            fi
        fi
        for name in exportadi exportadx; do
            [[ -x $BIN/qsoexport && -z ${failed[$name]:-} ]] || continue
            if [[ $name == exportadi ]]; then
                records=$(grep -c '<EOR>' "$WORK/export.adi" || true)
            else
                xmllint --noout "$WORK/export.adx" 2>/dev/null || { say "   export.adx is no valid XML"; failed[$name]="WRONG OUTPUT"; }
                records=$(grep -o '<RECORD>' "$WORK/export.adx" | wc -l)
            fi
            if [[ $records != "$rows" ]]; then
                say "   qsoexport ($name) wrote $records records for $rows rows"
                failed[$name]="WRONG OUTPUT"
            fi
        done
        if [[ $(stat -c '%s %Y' "$db") != "$before" ]]; then
            say "   warning: $db was changed by a run; it will be generated anew next time"
            rm -f "$dir/stamp"
        fi
        if [[ -z ${failed[scan]:-} ]]; then
            n=$(cut -d' ' -f1 "$WORK/scan.out")
            [[ $n == "$rows" ]] || { say "   scan limit read $n rows"; failed[scan]="WRONG OUTPUT"; }
        fi
        if [[ -z ${failed[insert]:-} ]]; then
            n=$(sqlite3 "$WORK/insert/Contacts.DB" "SELECT count(*) FROM Contacts")
            [[ $n == "$rows" ]] || { say "   insert limit stored $n rows"; failed[insert]="WRONG OUTPUT"; }
        fi
        if [[ -x $BIN/qsoreplay && -z ${failed[replay]:-} ]]; then
            n=$(sqlite3 "$WORK/replay/Contacts.DB" "SELECT count(*) FROM Contacts")
            [[ $n == "$rows" ]] || { say "   qsoreplay stored $n rows of $rows"; failed[replay]="WRONG OUTPUT"; }
        fi

        if [[ -x $BIN/qsoimport && -z ${failed[import]:-} ]]; then
            n=$(sqlite3 "$WORK/import/Contacts.DB" "SELECT count(*) FROM Contacts")
            [[ $n == "$rows" ]] || { say "   qsoimport stored $n rows of $rows"; failed[import]="WRONG OUTPUT"; }
        fi
        if [[ -x $BIN/qsoimport && -z ${failed[reimport]:-} ]]; then
            grep -q "^Duplicates skipped: $rows ($rows already in the log" "$WORK/qsoreimport.out" ||
                { say "   qsoimport again did not skip every record"; failed[reimport]="WRONG OUTPUT"; }
        fi

        for name in "${cases[@]}"; do
            if [[ -z ${failed[$name]:-} ]]; then
                stats "$name"
                say "   $name: median ${M_MEDIAN}s (min $M_MIN, max $M_MAX), private ${M_PRIVATE_MB} MB, mapped ${M_MAPPED_MB} MB (peak RSS ${M_RSS_MB} MB)"
            else
                say "   $name: ${failed[$name]}"
            fi
        done

        # emit_for NAME LABEL RATIO TARGET TIME_VERDICT MEMORY_VERDICT
        emit_for() {
            if [[ -n ${failed[$1]:-} ]]; then
                emit_none "$2" "$rows" "$order" "${failed[$1]}" "$4" "$( [[ ${failed[$1]} == "no backup" ]] && echo - || echo FAIL)" -
            else
                stats "$1"
                emit_case "$2" "$rows" "$order" "$backup_bytes" "$3" "$4" "$5" "$6"
            fi
        }
        stats export
        export_s=$M_MEDIAN
        [[ -z ${failed[export]:-} ]] || export_s=""
        stats insert
        insert_s=$M_MEDIAN
        [[ -z ${failed[insert]:-} ]] || insert_s=""
        stats scan
        scan_s=$M_MEDIAN
        [[ -z ${failed[scan]:-} ]] || scan_s=""

        emit_for export "export limit (sqlite3 shell)" baseline - - -
        # From a million rows on the backup must take at most half the
        # shell's time; below, where start-up weighs more, no more than it.
        if ((rows >= 1000000)); then limit=0.5; else limit=1.0; fi
        if [[ -x $BIN/qsokeep ]]; then
            stats keep
            r=$(ratio "$M_MEDIAN" "$export_s")
            emit_for keep qsokeep "${r}x export" "<= ${limit}x, private < 100 MB" \
                "$(verdict "$r" "<=" "$limit")" "$(verdict "$M_PRIVATE_MB" "<" 100)"
        else
            say "   qsokeep not built: skipped"
            emit_none qsokeep "$rows" "$order" "not built" "<= ${limit}x, private < 100 MB" - -
        fi
        emit_for scan "scan limit (minimal C++)" baseline - - -
        # Beside the scan limit, a backup may take no longer than SQLite needs
        # to hand out its rows; a shuffled log of a million rows, which the
        # backup can fetch in storage order and sort itself, 0.6x.
        if ((rows >= 1000000)) && [[ $order == shuffled ]]; then slimit=0.6; else slimit=1.0; fi
        if [[ -x $BIN/qsokeep ]]; then
            stats keep
            r=$(ratio "$M_MEDIAN" "$scan_s")
            emit_for keep "qsokeep (beside the scan limit)" "${r}x scan" "<= ${slimit}x, private < 100 MB" \
                "$(verdict "$r" "<=" "$slimit")" "$(verdict "$M_PRIVATE_MB" "<" 100)"
            # --verify reads the whole backup back: at most twice a plain one.
            keep_s=$(keep_median)
            stats verify
            r=$(ratio "$M_MEDIAN" "$keep_s")
            emit_for verify "qsokeep --verify" "${r}x qsokeep" "<= 2.0x, private < 100 MB" \
                "$(verdict "$r" "<=" 2.0)" "$(verdict "$M_PRIVATE_MB" "<" 100)"
        fi
        if [[ -n $pdir ]]; then
            keep_s=$(keep_median)
            stats paradox
            r=$(ratio "$M_MEDIAN" "$keep_s")
            emit_for paradox "qsokeep from Paradox" "${r}x qsokeep" "<= 1.0x, private < 100 MB" \
                "$(verdict "$r" "<=" 1.0)" "$(verdict "$M_PRIVATE_MB" "<" 100)"
        fi
        emit_for cat "I/O floor (cat backup)" baseline - - -
        emit_for insert "insert limit (minimal C++)" baseline - - -
        # The restore's limit: 1.3x the insert limit on small logs, where the
        # start, the log's checks and the syncs weigh most, 1.0x from 100,000
        # rows on, where reading on a second thread and storing rows in
        # groups pay.
        if ((rows >= 100000)); then rlimit=1.0; else rlimit=1.3; fi
        if [[ -x $BIN/qsoreplay ]]; then
            stats replay
            r=$(ratio "$M_MEDIAN" "$insert_s")
            emit_for replay qsoreplay "${r}x insert" "<= ${rlimit}x, private < 128 MB" \
                "$(verdict "$r" "<=" "$rlimit")" "$(verdict "$M_PRIVATE_MB" "<" 128)"
        else
            say "   qsoreplay not built: skipped"
            emit_none qsoreplay "$rows" "$order" "not built" "<= ${rlimit}x, private < 128 MB" - -
        fi
        # The import of other loggers' files: 1.2x the insert limit into an
        # empty log (it reads, converts and looks up each record besides
        # storing it), 1.5x for the same file again, where every record is
        # looked up in the log's index and none is stored.
        for name in import reimport; do
            if [[ $name == import ]]; then label="qsoimport (empty log)" ilimit=1.2
            else label="qsoimport (all duplicates)" ilimit=1.5; fi
            if [[ -x $BIN/qsoimport && -x $BIN/qsoexport ]]; then
                stats "$name"
                r=$(ratio "$M_MEDIAN" "$insert_s")
                emit_for "$name" "$label" "${r}x insert" "<= ${ilimit}x, private < 256 MB" \
                    "$(verdict "$r" "<=" "$ilimit")" "$(verdict "$M_PRIVATE_MB" "<" 256)"
            else
                emit_none "$label" "$rows" "$order" "not built" "<= ${ilimit}x, private < 256 MB" - -
            fi
        done
        # The export to standard ADIF checks and converts every value the
        # backup copies: it may take up to 1.2 times qsokeep's time, its
        # memory flat (streaming) like qsokeep's.
        keep_s=$(keep_median)
        for name in exportadi exportadx; do
            label="qsoexport ${name#export}"
            if [[ -x $BIN/qsoexport ]]; then
                stats "$name"
                r=$(ratio "$M_MEDIAN" "$keep_s")
                emit_for "$name" "$label" "${r}x qsokeep" "<= 1.2x, private < 100 MB" \
                    "$(verdict "$r" "<=" 1.2)" "$(verdict "$M_PRIVATE_MB" "<" 100)"
            else
                emit_none "$label" "$rows" "$order" "not built" "<= 1.2x, private < 100 MB" - -
            fi
        done
    done
done

# --- micro-benchmarks --------------------------------------------------------
# micro NAME BINARY BENCHMARK [TARGET_MBPS]: the median of RUNS repetitions.
micro() {
    local label=$1 exe=$BIN/$2 bench=$3 target=${4:-} csv=$WORK/micro.csv
    if [[ ! -x $exe ]]; then
        say "   $2 not built: skipped"
        emit_none "$label" "$QSO_BENCH_MICRO_ROWS" memory "not built" "${target:+>= $target MB/s}" - -
        return
    fi
    say "== micro: $label"
    if ! "$exe" --benchmark_filter="^$bench/" --benchmark_repetitions="$RUNS" \
        --benchmark_format=csv >"$csv" 2>"$WORK/stderr.txt"; then
        sed 's/^/   | /' "$WORK/stderr.txt" | tail -5 >&2
        emit_none "$label" "$QSO_BENCH_MICRO_ROWS" memory FAILED "${target:+>= $target MB/s}" FAIL -
        return
    fi
    # Per-repetition lines only (aggregates carry a suffix): seconds per pass,
    # bytes/s and items/s.
    awk -F, -v b="$bench" '
        NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        { name = $1; gsub(/"/, "", name) }
        index(name, b "/") == 1 && name !~ /_(mean|median|stddev|cv)$/ && $(col["error_occurred"]) == "" {
            t = $(col["real_time"]); u = $(col["time_unit"])
            s = (u == "ns") ? t / 1e9 : (u == "us") ? t / 1e6 : (u == "ms") ? t / 1e3 : t
            print s, $(col["bytes_per_second"]), $(col["items_per_second"])
        }' "$csv" >"$WORK/micro.txt"
    if [[ ! -s $WORK/micro.txt ]]; then
        say "   $label: no results (error: $(grep -o 'error[^,]*' "$csv" | head -n 1))"
        emit_none "$label" "$QSO_BENCH_MICRO_ROWS" memory FAILED "${target:+>= $target MB/s}" FAIL -
        return
    fi
    local med mn mx bps ips mbps time_verdict=-
    med=$(cut -d' ' -f1 "$WORK/micro.txt" | median_of)
    mn=$(cut -d' ' -f1 "$WORK/micro.txt" | sort -g | head -n 1)
    mx=$(cut -d' ' -f1 "$WORK/micro.txt" | sort -g | tail -n 1)
    bps=$(cut -d' ' -f2 "$WORK/micro.txt" | median_of)
    ips=$(cut -d' ' -f3 "$WORK/micro.txt" | median_of)
    mbps=$(awk -v v="$bps" 'BEGIN { printf "%.1f", v / 1e6 }')
    [[ -n $target ]] && time_verdict=$(verdict "$mbps" ">=" "$target")
    say "   $label: ${mbps} MB/s, $(fmt "$ips" %.0f) rows/s"
    emit "$label" "$QSO_BENCH_MICRO_ROWS" memory "$(fmt "$med" %.4f)" "$(fmt "$mn" %.4f)" \
        "$(fmt "$mx" %.4f)" "$(fmt "$ips" %.0f)" "$mbps" - - - - "${target:+>= $target MB/s}" \
        "$time_verdict" -
}
micro "reader alone (micro)" qso_micro_reader BM_ReadBackup 500
micro "record writer alone (micro)" qso_micro_writer BM_WriteBackup

# --- the table -----------------------------------------------------------------
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
commit=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
    echo "Benchmarks of $(date -u +%Y-%m-%d) at commit $commit: $(nproc) cores, ${cpu:-unknown CPU},"
    echo "SQLite $(sqlite3 --version | cut -d' ' -f1), $RUNS timed runs per case ($RUNS_LARGE from 1,000,000 rows on) after one warm-up (page cache warm), seed $SEED."
    echo "Load average $load_start at start, $(cut -d' ' -f1 /proc/loadavg) at end. Cases run in interleaved rounds."
    echo "MB = 10^6 bytes of backup file; ratios compare medians of the same run."
    echo "Memory in MiB, the largest of the runs: private = peak RssAnon, mapped = peak RssFile (pages mapped from"
    echo "files, such as the log SQLite maps: file cache, not counted), sampled every 2 ms; peak RSS = ru_maxrss."
    echo "Memory targets are judged on private."
    echo
    awk -F'\t' '
        BEGIN {
            n = split("case|rows|order|median s|spread s (min-max)|rows/s|MB/s|peak RSS MB|private MB|mapped MB|ratio|target|time|memory", h, "|")
        }
        {
            spread = ($5 == "-" || $5 == "") ? "-" : $5 " - " $6
            row[NR, 1] = $1; row[NR, 2] = $2; row[NR, 3] = $3; row[NR, 4] = $4; row[NR, 5] = spread
            for (c = 6; c <= n; c++) row[NR, c] = $(c + 1)
            rows = NR
        }
        END {
            for (c = 1; c <= n; c++) w[c] = length(h[c])
            for (r = 1; r <= rows; r++) for (c = 1; c <= n; c++) if (length(row[r, c]) > w[c]) w[c] = length(row[r, c])
            line = "|"; for (c = 1; c <= n; c++) line = line sprintf(" %-" w[c] "s |", h[c]); print line
            line = "|"
            for (c = 1; c <= n; c++) {
                dash = ""; for (i = 0; i < w[c]; i++) dash = dash "-"
                line = line (c == 2 || (c >= 4 && c <= 11) ? " " substr(dash, 2) ": |" : " " dash " |")
            }
            print line
            for (r = 1; r <= rows; r++) {
                line = "|"
                for (c = 1; c <= n; c++) {
                    if (c == 2 || (c >= 4 && c <= 11)) line = line sprintf(" %" w[c] "s |", row[r, c])
                    else line = line sprintf(" %-" w[c] "s |", row[r, c])
                }
                print line
            }
        }' "$RESULTS"
} >"$REPORT"

echo
cat "$REPORT"
echo
echo "(markdown table written to $REPORT)"
