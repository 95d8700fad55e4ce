#!/usr/bin/env bash
# Runs every native test program under valgrind memcheck, failing on any
# invalid access, use of uninitialised memory, or definite or indirect leak.
# It builds in its own folder, Debug without sanitizers. The tool's tests
# run the command-line host in child processes, which are checked as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh valgrind

build=build-valgrind
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

# Cases left out because they take many minutes under valgrind: each repeats
# an update of a catalogue of 1100 tracks at every fault point. The same
# code runs under valgrind on the small catalogues of the same tests, at
# every 25th point of their sweeps. The README's examples (a minute under
# valgrind) run commands that the tool's other tests run too. The scan's
# table of tree changes starts the tool some seventy times (three minutes
# under valgrind); the other scan tests run the same code here, and the
# sanitizer build runs the table.
declare -A filters=([reliability_tests]='-*SeveralChunks*:*FewRecordsOfALargeChunk*'
  [tools_tests]='-ReadmeTest.*:ScanTest.FollowsTreeChanges*')
export TUNEX_SWEEP_STRIDE=${TUNEX_SWEEP_STRIDE:-25}

memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
  --trace-children=yes --suppressions="$PWD/.ci/valgrind.supp")
logs="$build/memcheck"
mkdir -p "$logs"

# The tool's tests start the tool hundreds of times, each a minute-long
# valgrind run of its own: they go in shards so that they take no longer
# than the slowest of the other programs.
declare -A shard_counts=([tools_tests]=4)

mapfile -t programs < <(find "$build/tests" "$build/tools" -maxdepth 1 -name '*_tests' -type f -perm -u+x | sort)
declare -A pids
runs=()
for program in "${programs[@]}"; do
  name=$(basename "$program")
  filter=${filters[$name]:-*}
  shards=${shard_counts[$name]:-1}
  for ((shard = 0; shard < shards; shard++)); do
    run=$name
    if [[ $shards -gt 1 ]]; then run="$name.$shard"; fi
    (cd "$(dirname "$program")" && GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      "${memcheck[@]}" "./$name" --gtest_filter="$filter") >"$logs/$run.log" 2>&1 &
    pids[$run]=$!
    runs+=("$run")
  done
done

passed=0
failed=0
for run in "${runs[@]}"; do
  if wait "${pids[$run]}"; then
    passed=$((passed + 1))
    passed_tests=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests*\./\1 passed/p' "$logs/$run.log")
    skipped_tests=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests*, listed below:/, \1 skipped/p' "$logs/$run.log")
    echo "$run: clean, $passed_tests$skipped_tests"
  else
    failed=$((failed + 1))
    tail -80 "$logs/$run.log"
    echo "$run: FAILED under memcheck, the log is in $logs/$run.log"
  fi
done
echo "memcheck: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
