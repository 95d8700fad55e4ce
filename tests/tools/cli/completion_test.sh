#!/usr/bin/env bash
# The bash completion against the built tool: subcommands at each level,
# options, and files where arguments go.
set -uo pipefail
completion=$1
tool=$(realpath "$2")
source "$completion"

failures=0
expect() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_WORDS[0]=$tool
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tunex
  local got="${COMPREPLY[*]}"
  if [[ $got != "$expected" ]]; then
    echo "'$line': got '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

expect "tunex pla" "playinfo playlist"
expect "tunex playlist re" "rename"
expect "tunex --execmode 0 playlist ed" "edit"
expect "tunex scan --hel" "--help"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch song.flac
expect "tunex show so" "song.flac"
exit $((failures > 0))
