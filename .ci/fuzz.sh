#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, address and undefined-
# behaviour sanitizers) and runs each for a bounded time from its seeds,
# failing on any crash, leak, timeout or sanitizer report. FUZZ_SECONDS sets
# the time per target (default 60), FUZZ_SEED the random seed (default 1, so
# that a CI run can be repeated). Prints each run's executions and rate.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

# Every input writes table files: in memory they run about three times faster.
if [[ -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi

rm -rf "$build/seeds"
"$build/fuzz/fuzz_seeds" "$build/seeds"

status=0
for target in fuzz_tables fuzz_calls; do
  corpus="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$corpus"
  echo "== $target for $seconds s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -seed="${FUZZ_SEED:-1}" \
    -artifact_prefix="$build/$target-" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    status=1
    grep -v '^#[0-9]' "$log" | tail -60
    echo "$target FAILED: the input is in $build/$target-*, the log in $log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$target: ${runs:-?} executions, ${rate:-?} per second"
done
exit "$status"
