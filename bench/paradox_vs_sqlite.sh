#!/usr/bin/env bash
# qsokeep on the same rows from an SQLite log and from a Paradox table: median
# wall time of each, their ratio (target: Paradox no slower than SQLite)
# and peak memory. Rounds alternate the two cases so that other work on the
# machine weighs on both alike.
#   QSO_BENCH_ROWS    rows (default 200000)
#   QSO_BENCH_ORDERS  entry orders (default "chronological shuffled")
#   QSO_BENCH_RUNS    timed runs per case (default 5, after one warm-up)
#   QSO_BENCH_BUILD   build directory, configured with the preset bench when
#                     new (default <repo>/build-bench)
#   JOBS              parallel build jobs (default: nproc)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QSO_BENCH_BUILD:-$ROOT/build-bench}
ROWS=${QSO_BENCH_ROWS:-200000}
ORDERS=${QSO_BENCH_ORDERS:-chronological shuffled}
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
# Runs qsokeep on DIR once; prints "seconds peak_kb". A failed run stops the script.
time_keep() {
    /usr/bin/time -f '%e %M' -o "$MEASURE" "$BUILD/bin/qsokeep" "$1" >/dev/null 2>&1 || { echo "qsokeep failed on $1" >&2; exit 1; }
    cat "$MEASURE"
}

printf '| rows | order | SQLite median s | Paradox median s | ratio | target | Paradox peak RSS MB |\n'
printf '| ---: | --- | ---: | ---: | ---: | --- | ---: |\n'
for order in $ORDERS; do
    sq=$WORK/$order-$ROWS/sqlite
    pd=$WORK/$order-$ROWS/paradox
    if [[ ! -f $sq/Contacts.DB ]]; then
        "$BUILD/bin/qso_generate_log" --rows "$ROWS" --order "$order" --seed "$SEED" --force "$sq" >/dev/null 2>&1
    fi
    if [[ ! -f $pd/Contacts.DB ]]; then
        "$BUILD/bin/qso_generate_paradox_log" --rows "$ROWS" --order "$order" --seed "$SEED" --force "$pd" >/dev/null
    fi
    time_keep "$sq" >/dev/null
    time_keep "$pd" >/dev/null
    cmp -s "$sq/SysBackup.adi" "$pd/SysBackup.adi" || { echo "the two backups differ" >&2; exit 1; }
    sq_times=() pd_times=() peak=0
    for ((i = 0; i < RUNS; i++)); do
        read -r s _ < <(time_keep "$sq")
        read -r p kb < <(time_keep "$pd")
        sq_times+=("$s")
        pd_times+=("$p")
        ((kb > peak)) && peak=$kb
    done
    sq_med=$(printf '%s\n' "${sq_times[@]}" | median)
    pd_med=$(printf '%s\n' "${pd_times[@]}" | median)
    ratio=$(awk -v a="$pd_med" -v b="$sq_med" 'BEGIN {printf "%.2f", a / b}')
    verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.0) ? "PASS" : "MISS"}')
    printf '| %s | %s | %.3f | %.3f | %.2fx | <= 1.0x %s | %.1f |\n' "$ROWS" "$order" "$sq_med" "$pd_med" "$ratio" "$verdict" \
        "$(awk -v k="$peak" 'BEGIN {print k / 1024}')"
done
