#!/usr/bin/env bash
# A card moves between hosts with different library versions: the previous
# release recovers what this tree's library leaves after a power loss in the
# middle of an update, and this tree recovers the previous release's. Both
# libraries are built with their test support, the program in tests/compat
# is compiled against each, each writes the crash states of a few updates,
# and each recovers the other's: every state must open as the catalogue
# before or after its update, view for view.
set -euo pipefail
cd "$(dirname "$0")/.."

previous=eeaf217 # the previous release
scenarios=(tracks lists inplace deletions playcount chunks)
# The previous release knows no index written in place: where power was
# lost while one was flagged, it puts the other two files back and sets the
# three aside (TUNEX_E_NO_LIST, -4), as it does with any flagged file it
# cannot recover; the set can be restored by hand. Everywhere else it ends
# such an update as before or after.
set_aside_by_previous=(inplace)
work=$PWD/build-compat

if ! git cat-file -e "$previous^{commit}" 2>/dev/null; then
  echo "compat: commit $previous, the previous release, is not in this clone's history" >&2
  echo "compat: clone without --depth, or run 'git fetch --unshallow' first" >&2
  exit 1
fi

# A commit never changes: its tree is unpacked once and kept.
prev_tree=$work/$previous
if [[ ! -f $prev_tree/CMakeLists.txt ]]; then
  rm -rf "$prev_tree"
  mkdir -p "$prev_tree"
  git archive "$previous" | tar -x -C "$prev_tree"
fi

# The library and test support of a tree, built by its own presets, and the
# generator compiled against that tree's headers.
build_side() {
  local side=$1 tree=$2
  (cd "$tree" && cmake --preset default >/dev/null &&
    cmake --build --preset default -j4 --target tunex_test_support >/dev/null)
  g++ -std=c++20 -O1 -Wall -Wextra -Wpedantic -Wshadow -Werror \
    -I"$tree" -I"$tree/include" -I"$tree/tests" tests/compat/crash_states.cpp \
    "$tree/build/tests/libtunex_test_support.a" "$tree/build/libtunex_static.a" \
    -lgtest -pthread -o "$work/crash_states-$side"
}

echo "-- building the previous release ($previous) and this tree"
build_side previous "$prev_tree"
build_side current "$PWD"

# Each library writes every state twice: one set for the other library, one
# for itself, so that each outcome can be set beside the writer's own.
rm -rf "$work/states" "$work/own"
for side in previous current; do
  for scenario in "${scenarios[@]}"; do
    echo -n "$side: "
    "$work/crash_states-$side" states "$scenario" "$work/states/$side/$scenario"
    "$work/crash_states-$side" states "$scenario" "$work/own/$side/$scenario" >/dev/null
    "$work/crash_states-$side" recover "$work/own/$side/$scenario" >"$work/own/$side/$scenario.txt"
  done
done

# This library binds a journal by what moves with the files: it recovers the
# previous release's states copied elsewhere too. (The previous release binds
# by device and inode numbers, so its states are recovered where they lie.)
rm -rf "$work/copies"
mkdir -p "$work/copies"
cp -r "$work/states/previous" "$work/copies/previous"

# A card that went to the other host and back: each library's update starts
# from the other's catalogue and the journal file its update left (the
# previous release's shorter one leaves the longer one's tail behind it).
rm -rf "$work/mixed"
for side in previous current; do
  other=previous
  [[ $side == previous ]] && other=current
  for scenario in "${scenarios[@]}"; do
    echo -n "$side over $other: "
    "$work/crash_states-$side" states "$scenario" "$work/mixed/$side/$scenario" \
      "$work/states/$other/$scenario/catalogue"
  done
done

# Compares each state in RECOVERED with the views before and after in FOLDER:
# a state that matches neither fails, and its views are kept in FOLDER as
# NAME.SUFFIX.txt. How many end as in OWN (the writer's library recovering
# the same states; /dev/null for none) is told, not checked: either
# catalogue keeps the promise.
judge() {
  local label=$1 folder=$2 own=$3 recovered=$4 suffix=$5 set_aside=${6:-0}
  awk -v label="$label" -v folder="$folder" -v suffix="$suffix" -v set_aside="$set_aside" '
    FILENAME ~ /before.txt$/ { before = before $0 "\n"; next }
    FILENAME ~ /after.txt$/ { after = after $0 "\n"; next }
    function outcome() {
      if (seen == before) return "before"
      if (seen == after) return "after"
      return set_aside && seen == "open: -4\n" ? "set aside" : "neither"
    }
    function judge() {
      if (name == "") return
      if (!mine) { own[name] = outcome(); return }
      ++count[outcome()]
      agreed += outcome() == own[name]
      if (outcome() != "neither") return
      kept = folder "/" name "." suffix ".txt"
      print "  " name ": neither the catalogue before nor after (" kept ")"
      printf "%s", seen > kept
    }
    FNR == 1 { judge(); name = ""; mine = FILENAME != own_file }
    /^state / { judge(); name = $2; seen = ""; next }
    { seen = seen $0 "\n" }
    END {
      judge()
      printf "%s: %d before, %d after, %d neither", label, count["before"], count["after"],
        count["neither"]
      if (count["set aside"]) printf ", %d set aside", count["set aside"]
      if (own_file != "/dev/null") printf "; %d as the writer ends them", agreed
      printf "\n"
      exit count["neither"] > 0 || !count["before"] || !count["after"] || before == after
    }' own_file="$own" "$folder/before.txt" "$folder/after.txt" "$own" "$recovered"
}

# Recovers the writer's states in PLACE (states, copies or mixed) with the reader's
# library: first on a read-only medium, which must change nothing, then in
# earnest.
status=0
cross() {
  local writer=$1 reader=$2 place=$3 scenario folder own what
  for scenario in "${scenarios[@]}"; do
    folder=$work/$place/$writer/$scenario
    own=$work/own/$writer/$scenario.txt
    what="$writer states"
    [[ $place == copies ]] && what="$writer states copied"
    [[ $place == mixed ]] && own=/dev/null what="$writer states over $reader's journal"
    set_aside=0
    [[ $reader == previous && " ${set_aside_by_previous[*]} " == *" $scenario "* ]] && set_aside=1
    "$work/crash_states-$reader" recover "$folder" --read-only >"$folder/read-only.$reader.txt"
    judge "$what, $reader library, read-only, $scenario" "$folder" "$own" \
      "$folder/read-only.$reader.txt" "read-only.$reader" "$set_aside" || status=1
    "$work/crash_states-$reader" recover "$folder" >"$folder/recovered.$reader.txt"
    judge "$what, $reader library, $scenario" "$folder" "$own" \
      "$folder/recovered.$reader.txt" "$reader" "$set_aside" || status=1
  done
}

cross previous current states
cross current previous states
cross previous current copies
cross previous current mixed
cross current previous mixed
exit "$status"
