#!/usr/bin/env bash
# Lists every include that runs from a lower floor of the source tree to a
# higher one, and fails when there is any. The floors, lowest first:
#   platform storage slots details attributes index browse edited catalogue
#   (tools bench fuzz)
# A folder may include its own floor and those below; include/tunex.h is the
# public interface and open to all. tests/ mirrors the tree and may reach any floor.
set -euo pipefail
cd "$(dirname "$0")/.."

floors=(platform storage slots details attributes index browse edited catalogue)
declare -A floor_of
for i in "${!floors[@]}"; do floor_of[${floors[$i]}]=$i; done
for top in tools bench fuzz; do floor_of[$top]=${#floors[@]}; done

found=0
while IFS= read -r file; do
  folder=${file%%/*}
  # The exports still kept in index/ stand where the other exports do.
  [[ $file == index/*_api.cpp ]] && folder=catalogue
  [[ -n ${floor_of[$folder]+set} ]] || continue
  while IFS=: read -r line text; do
    target=$(sed 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/' <<<"$text")
    to=${target%%/*}
    [[ $target == */* && -n ${floor_of[$to]+set} ]] || continue
    if ((floor_of[$to] > floor_of[$folder])); then
      echo "$file:$line includes $target, a floor above $folder/"
      found=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files '*.h' '*.cpp' '*.c')

if ((found)); then
  echo "check_layers: includes against the floors, listed above" >&2
  exit 1
fi
echo "check_layers: every include stays on its floor or goes below"
