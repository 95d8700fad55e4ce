# Bash completion of tunex. It reads the subcommands and options from the
# tool's own --help, so it knows every command the installed tool has.
_tunex() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local tool=${COMP_WORDS[0]}
  local -a path=()
  local word i help

  # The subcommands given so far, each one a subcommand of the one before;
  # options, their values and arguments are passed over.
  help=$("$tool" --help 2>/dev/null) || return
  for ((i = 1; i < COMP_CWORD; ++i)); do
    word=${COMP_WORDS[i]}
    [[ $word == -* ]] && continue
    _tunex_subcommands "$help" | grep -qx -- "$word" || continue
    path+=("$word")
    help=$("$tool" "${path[@]}" --help 2>/dev/null) || return
  done

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)" -- "$cur")
    return
  fi
  local subcommands
  subcommands=$(_tunex_subcommands "$help")
  if [[ -n $subcommands ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$subcommands" -- "$cur")
  else
    # Arguments are folders, catalogue paths and files.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

# The names listed under "Subcommands:" in a help text.
_tunex_subcommands() {
  sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' <<<"$1"
}

complete -F _tunex tunex
