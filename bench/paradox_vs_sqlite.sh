#!/usr/bin/env bash
# qsokeep on the same rows from an SQLite log and from a Paradox table: median
# wall time of each, their ratio (target: Paradox no slower than SQLite)
# and peak memory, the CPU seconds of each (user + system) and, when strace
# is there, the read calls of one run. Rounds alternate the two cases so that
# other work on the machine weighs on both alike. Besides the entry orders
# it times a memo-heavy table: shuffled rows, a quarter of them with an
# address of up to 3 KB, whose memo file is larger than the reader's 32 MiB
# cache.
#   QSO_BENCH_ROWS    rows (default 200000)
#   QSO_BENCH_ORDERS  entry orders (default "chronological shuffled")
#   QSO_BENCH_MEMO_ROWS  rows of the memo-heavy case (default 100000; 0 for none)
#   QSO_BENCH_RUNS    timed runs per case (default 5, after one warm-up)
#   QSO_BENCH_BUILD   build directory, configured with the preset bench when
#                     new (default <repo>/build-bench)
#   JOBS              parallel build jobs (default: nproc)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QSO_BENCH_BUILD:-$ROOT/build-bench}
ROWS=${QSO_BENCH_ROWS:-200000}
ORDERS=${QSO_BENCH_ORDERS:-chronological shuffled}
MEMO_ROWS=${QSO_BENCH_MEMO_ROWS:-100000}
RUNS=${QSO_BENCH_RUNS:-5}
SEED=20261214
WORK=$BUILD/paradox-work
JOBS=${JOBS:-$(nproc)}

if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    cmake -S "$ROOT" --preset bench -B "$BUILD" >/dev/null
fi
cmake --build "$BUILD" -j"$JOBS" --target qsokeep qso_generate_log qso_generate_paradox_log >/dev/null

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

MEASURE=$(mktemp)
trap 'rm -f "$MEASURE"' EXIT
# Runs qsokeep on DIR once; prints "seconds peak_kb cpu_seconds". A failed run stops the script.
time_keep() {
    /usr/bin/time -f '%e %M %U %S' -o "$MEASURE" "$BUILD/bin/qsokeep" "$1" >/dev/null 2>&1 || { echo "qsokeep failed on $1" >&2; exit 1; }
    awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$MEASURE"
}
# The read calls (read and pread64) of one run of qsokeep on DIR; "-" without strace.
reads_of_keep() {
    command -v strace >/dev/null || { echo -; return; }
    strace -f -c -e trace=read,pread64 -o "$MEASURE" "$BUILD/bin/qsokeep" "$1" >/dev/null 2>&1 || { echo -; return; }
    awk '$NF == "read" || $NF == "pread64" {n += $4} END {print n + 0}' "$MEASURE"
}

# Each case: "order rows extra-generator-arguments".
cases=()
for order in $ORDERS; do cases+=("$order $ROWS"); done
((MEMO_ROWS > 0)) && cases+=("shuffled $MEMO_ROWS --long-addresses")

printf '| rows | order | SQLite median s | Paradox median s | ratio | target | Paradox peak RSS MB | CPU s SQLite, Paradox | reads SQLite, Paradox |\n'
printf '| ---: | --- | ---: | ---: | ---: | --- | ---: | --- | --- |\n'
for c in "${cases[@]}"; do
    read -r order rows extra <<<"$c"
    name=$order-$rows${extra:+-long-addresses}
    label=$order${extra:+, long addresses (memo-heavy)}
    sq=$WORK/$name/sqlite
    pd=$WORK/$name/paradox
    if [[ ! -f $sq/Contacts.DB ]]; then
        "$BUILD/bin/qso_generate_log" --rows "$rows" --order "$order" --seed "$SEED" $extra --force "$sq" >/dev/null 2>&1
    fi
    if [[ ! -f $pd/Contacts.DB ]]; then
        "$BUILD/bin/qso_generate_paradox_log" --rows "$rows" --order "$order" --seed "$SEED" $extra --force "$pd" >/dev/null
    fi
    time_keep "$sq" >/dev/null
    time_keep "$pd" >/dev/null
    cmp -s "$sq/SysBackup.adi" "$pd/SysBackup.adi" || { echo "the two backups differ" >&2; exit 1; }
    sq_times=() pd_times=() sq_cpu=() pd_cpu=() peak=0
    for ((i = 0; i < RUNS; i++)); do
        read -r s _ sc < <(time_keep "$sq")
        read -r p kb pc < <(time_keep "$pd")
        sq_times+=("$s")
        pd_times+=("$p")
        sq_cpu+=("$sc")
        pd_cpu+=("$pc")
        ((kb > peak)) && peak=$kb
    done
    sq_med=$(printf '%s\n' "${sq_times[@]}" | median)
    pd_med=$(printf '%s\n' "${pd_times[@]}" | median)
    cpu="$(printf '%s\n' "${sq_cpu[@]}" | median), $(printf '%s\n' "${pd_cpu[@]}" | median)"
    reads="$(reads_of_keep "$sq"), $(reads_of_keep "$pd")"
    ratio=$(awk -v a="$pd_med" -v b="$sq_med" 'BEGIN {printf "%.2f", a / b}')
    verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.0) ? "PASS" : "MISS"}')
    printf '| %s | %s | %.3f | %.3f | %.2fx | <= 1.0x %s | %.1f | %s | %s |\n' "$rows" "$label" "$sq_med" "$pd_med" "$ratio" "$verdict" \
        "$(awk -v k="$peak" 'BEGIN {print k / 1024}')" "$cpu" "$reads"
done
