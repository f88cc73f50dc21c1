#!/usr/bin/env bash
# The reliability run: the whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset sanitizers, build-asan), then each
# libFuzzer target built with clang (preset fuzz, build-fuzz) and run for a
# bounded time. Fails on any failing test, sanitizer report or fuzzer crash.
#   FUZZ_SECONDS  time per fuzz target (default 60)
#   JOBS          parallel build and test jobs (default: nproc)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
started=$SECONDS

"$root/scripts/install-deps.sh"

# A sanitizer finding aborts the process, so a test sees a signal rather than
# an exit code that could pass for an ordinary failure. Only the D-Bus leak
# under X is suppressed (see the file). The test preset sanitizers sets the
# same for the suite; these serve the fuzzers.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/reliability/lsan.supp:print_suppressions=0

echo "== sanitized build and test suite (build-asan)"
cd "$root"
cmake --preset sanitizers
cmake --build --preset sanitizers -j"$jobs"
ctest --preset sanitizers -j"$jobs"
echo "sanitized suite passed after $((SECONDS - started)) s"

echo "== fuzz targets (build-fuzz, ${fuzz_seconds} s each)"
fuzz=$root/build-fuzz
cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"   # the four fuzz targets
failed=()
for target in adif_reader adx_reader record_roundtrip paradox_reader; do
  work=$fuzz/corpus/$target        # grows across runs; the seeds stay as they are
  artifacts=$fuzz/artifacts/$target/
  mkdir -p "$work" "$artifacts"
  inputs=("$work" "$root/fuzz/seeds/$target" "$root/fuzz/regressions/$target")
  max_len=4096
  if [[ $target == adif_reader ]]; then
    inputs+=("$root/tests/data/corpus")
    max_len=65536
  fi
  if [[ $target == paradox_reader ]]; then
    max_len=65536
  fi
  echo "-- fuzz_$target"
  if ! "$fuzz/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$max_len" -artifact_prefix="$artifacts" -print_final_stats=1 "${inputs[@]}"; then
    failed+=("fuzz_$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzzing found a failure in: ${failed[*]}; the inputs are in $fuzz/artifacts/." >&2
  echo "Copy each into fuzz/regressions/<target>/ and fix what it shows." >&2
  exit 1
fi
echo "reliability run passed in $((SECONDS - started)) s"
