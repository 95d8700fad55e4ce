#!/usr/bin/env bash
# Lists every include that runs from a lower floor of the source tree to a
# higher one, and fails when there is any. The floors, lowest first, with the
# folders that share a floor quoted together:
#   platform storage slots details attributes index catalogue "api inspect"
#   (tools bench fuzz)
# A folder may include its own floor and those below; include/tunex.h is the
# public interface and open to all. tests/ mirrors the tree and may reach any
# floor.
#
# It also fails on per-catalogue state kept beside the slots instead of in
# them: outside slots/, an array sized by the number of slots, or a counter
# named *_epoch at file scope (one for the whole process).
set -euo pipefail
cd "$(dirname "$0")/.."

floors=(platform storage slots details attributes index catalogue "api inspect")
declare -A floor_of
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do floor_of[$folder]=$i; done
done
for top in tools bench fuzz; do floor_of[$top]=${#floors[@]}; done

found=0
while IFS= read -r file; do
  folder=${file%%/*}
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

# Library sources outside slots/, as git knows them plus any not added yet.
state_files=()
while IFS= read -r file; do
  folder=${file%%/*}
  [[ -n ${floor_of[$folder]+set} && $folder != slots && -f $file ]] && state_files+=("$file")
done < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp' '*.c' | sort -u)
state=0
if ((${#state_files[@]})); then
  if grep -n '\[kSlotCount\]' "${state_files[@]}"; then state=1; fi
  if grep -nE '^[A-Za-z_][A-Za-z0-9_:<>* ]*[ *&][A-Za-z0-9_]*_epoch[[:space:]]*[=;({]' \
    "${state_files[@]}"; then
    state=1
  fi
fi
if ((state)); then
  echo "check_layers: state of a catalogue kept outside its slot, listed above:" \
    "it belongs to DbSlot (slots/slots.h) through a handle of its floor" >&2
fi

if ((found)); then
  echo "check_layers: includes against the floors, listed above" >&2
fi
((found || state)) && exit 1
echo "check_layers: every include stays on its floor or goes below; no catalogue state beside the slots"
