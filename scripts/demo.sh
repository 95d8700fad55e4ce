#!/usr/bin/env bash
# The main job: builds the tunex tool, writes a sample music tree, catalogues
# it, then browses and checks the catalogue. MUSIC names the tree to make
# (default: a new temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tunex_cli >/dev/null

tunex=build/tools/tunex
music=${MUSIC:-$(mktemp -d)/music}
db="$music/QXSYSTEM/MUSIC"
set -x
"$tunex" sample "$music"
"$tunex" scan "$music"
"$tunex" ls "$db"
"$tunex" ls "$db" --by artist
"$tunex" check "$db"
