# bash completion for zeitfalter-cli: the commands and options come from the tool's own help text.
_zeitfalter_cli() {
  local cur prev words cword
  _init_completion || return
  case "$prev" in
    --data) _filedir -d; return ;;
    --out|--pdf|--preview) _filedir; return ;;
  esac
  local help
  help=$("${words[0]}" --help 2>/dev/null) || return
  local cmd="" i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      --data) ((i++)) ;;
      -*) ;;
      *) cmd="${words[i]}"; break ;;
    esac
  done
  if [[ -z "$cmd" ]]; then
    if [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "--data --help" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help" | sort -u)" -- "$cur"))
    fi
    return
  fi
  if [[ "$cur" == -* ]]; then
    # The options listed under the command, up to the next command.
    local opts
    opts=$(awk -v c="$cmd" '
      /^  [a-z]/ { on = ($1 == c) }
      on { while (match($0, /--[a-z][a-z-]*/)) { print substr($0, RSTART, RLENGTH); $0 = substr($0, RSTART + RLENGTH) } }
    ' <<<"$help" | sort -u)
    COMPREPLY=($(compgen -W "$opts --data" -- "$cur"))
    return
  fi
  _filedir
}
complete -F _zeitfalter_cli zeitfalter-cli
