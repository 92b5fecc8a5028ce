# bash completion for tessary: commands, options, setting keys and values, backends, files.
_tessary() {
  local cur prev words cword
  _init_completion || return

  local commands="arrange restore status settings grant login pin unpin exclude watch show demo help"
  local keys="sortKey flow displays fillGaps automaticallyArrange finderLayoutConfirmed arrangeMountedVolumes gridSpacing columnSpacing pinnedItems excludedPatterns"
  local backends="simulated nemo caja gnome plasma lxde xfce lxqt"
  local sortKeys="dateAdded name kind dateModified size"
  local displays="primary each"
  local flows="rightTopDownThenLeft rightTopLeftThenDown leftTopDownThenRight leftTopRightThenDown rightBottomUpThenLeft rightBottomLeftThenUp leftBottomUpThenRight leftBottomRightThenUp"

  case $prev in
    --backend) COMPREPLY=($(compgen -W "$backends" -- "$cur")); return ;;
    --svg | --png) _filedir; return ;;
    --out) _filedir -d; return ;;
  esac

  # The command: the first word after the options (and their values).
  local i command="" position=0
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --backend) ((i++)) ;;
      -*) ;;
      *)
        if [[ -z $command ]]; then command=${words[i]}; else ((position++)); fi
        ;;
    esac
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--backend --verbose --help --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return
  fi

  if [[ $cur == -* ]]; then
    local options="--help"
    case $command in
      arrange) options+=" --dry-run" ;;
      restore) options+=" --list" ;;
      exclude) options+=" --remove" ;;
      show) options+=" --json --plan --svg --png" ;;
      demo) options+=" --out" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi

  case $command in
    settings)
      if ((position == 0)); then
        COMPREPLY=($(compgen -W "$keys" -- "$cur"))
      elif ((position == 1)); then
        local key
        for ((i = 1; i < cword; i++)); do
          [[ ${words[i]} == settings ]] && key=${words[i + 1]} && break
        done
        case $key in
          gridSpacing | columnSpacing | pinnedItems | excludedPatterns) ;;
          flow) COMPREPLY=($(compgen -W "$flows" -- "$cur")) ;;
          sortKey) COMPREPLY=($(compgen -W "$sortKeys" -- "$cur")) ;;
          displays) COMPREPLY=($(compgen -W "$displays" -- "$cur")) ;;
          *) COMPREPLY=($(compgen -W "true false" -- "$cur")) ;;
        esac
      fi
      ;;
    login) ((position == 0)) && COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
    grant) ((position == 0)) && _filedir -d ;;
    pin | unpin) ((position == 0)) && _filedir ;;
    help) ((position == 0)) && COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
  esac
} && complete -F _tessary tessary
