#!/usr/bin/env bash
# Lists every include that runs from a lower floor of the source tree to a
# higher one, and fails when there is any. The floors, lowest first, with the
# folders that share a floor quoted together:
#   platform storage slots details attributes index browse edited catalogue
#   "api inspection"
#   (tools bench fuzz)
# A folder may include its own floor and those below; include/tunex.h is the
# public interface and open to all. tests/ mirrors the tree and may reach any
# floor.
#
# It also fails on per-catalogue state kept beside the slots instead of in
# them: outside slots/, an array sized by the number of slots, or a counter
# named *_epoch at file scope or static (one for the whole process).
set -euo pipefail
cd "$(dirname "$0")/.."

floors=(platform storage slots details attributes index browse edited catalogue "api inspection")
declare -A floor_of
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do floor_of[$folder]=$i; done
done
for top in tools bench fuzz; do floor_of[$top]=${#floors[@]}; done

found=0
# Reports each include of a file that names a folder of the levels (an
# associative array, by name) above the file's own level.
report_upward() {
  local file=$1 level=$2 above=$4 line text target to
  local -n levels=$3
  while IFS=: read -r line text; do
    target=$(sed 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/' <<<"$text")
    to=${target%%/*}
    [[ $target == */* && -n ${levels[$to]+set} ]] || continue
    if ((levels[$to] > level)); then
      echo "$file:$line includes $target, a $above"
      found=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
}

while IFS= read -r file; do
  folder=${file%%/*}
  [[ -n ${floor_of[$folder]+set} ]] || continue
  report_upward "$file" "${floor_of[$folder]}" floor_of "floor above $folder/"
done < <(git ls-files '*.h' '*.cpp' '*.c')

# The tool stands in wings, lowest first; a wing may include its own wing and
# those below. Every source of the tool lies in one of them. tools/ and the
# top of the tree are both include roots, so no wing may share a name with a
# folder at the top.
wings=(text music host inspect scan cli)
declare -A wing_of
for i in "${!wings[@]}"; do
  wing_of[${wings[$i]}]=$i
  if [[ -d ${wings[$i]} ]]; then
    echo "tools/${wings[$i]}/ shares its name with the folder ${wings[$i]}/ at the top"
    found=1
  fi
done

while IFS= read -r file; do
  rest=${file#tools/}
  wing=${rest%%/*}
  if [[ $rest != */* || -z ${wing_of[$wing]+set} ]]; then
    echo "$file lies in no wing of tools/"
    found=1
    continue
  fi
  report_upward "$file" "${wing_of[$wing]}" wing_of "wing above $wing/"
done < <(git ls-files 'tools/*.h' 'tools/*.cpp')

# The tool reaches the library through the public header and the inspection
# part alone; everything else it includes is its own.
while IFS=: read -r file line text; do
  target=$(sed 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^">]*\)[">].*/\1/' <<<"$text")
  [[ $target == tunex.h || $target == inspection/* ]] && continue
  # A system header is the tool's to include, unless it names a library folder.
  to=${target%%/*}
  [[ $text == *'<'* && ( $target != */* || -z ${floor_of[$to]+set} ) ]] && continue
  [[ -e tools/$target || -e $(dirname "$file")/$target ]] && continue
  echo "$file:$line includes $target, which is neither tunex.h, inspection/ nor the tool's own"
  found=1
done < <(git ls-files 'tools/*.h' 'tools/*.cpp' | xargs -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true)

# Library sources outside slots/, as git knows them plus any not added yet.
state_files=()
while IFS= read -r file; do
  folder=${file%%/*}
  [[ -n ${floor_of[$folder]+set} && $folder != slots && -f $file ]] && state_files+=("$file")
done < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp' '*.c' | sort -u)
state=0
if ((${#state_files[@]})); then
  if grep -nE 'kSlotCount[[:space:]]*[]>]' "${state_files[@]}"; then state=1; fi
  if grep -nE '^([[:space:]]*(static|thread_local)[[:space:]]+|(inline[[:space:]]+)?)[A-Za-z_][A-Za-z0-9_:<>* ]*[ *&][A-Za-z0-9_]*_epoch[[:space:]]*[=;({]' \
    "${state_files[@]}"; then
    state=1
  fi
fi
if ((state)); then
  echo "check_layers: state of a catalogue kept outside its slot, listed above:" \
    "it belongs to DbSlot (slots/slots.h) through a handle of its floor" >&2
fi

if ((found)); then
  echo "check_layers: the floors or wings are broken where listed above" >&2
fi
((found || state)) && exit 1
echo "check_layers: every include stays on its floor or wing or goes below; no catalogue state beside the slots"
