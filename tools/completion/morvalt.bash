# bash completion for morvalt: the subcommands, each one's options, the
# values of --encoding, --format and --color, and file names for FILE and the
# PATH options. Installed as bash-completion/completions/morvalt.

# The code pages as `morvalt get --help` lists them (the test compares).
_morvalt_code_pages="windows-1252 windows-874 windows-1250 windows-1251 windows-1253 windows-1254 windows-1255 windows-1256 windows-1257 windows-1258 iso-8859-1 iso-8859-15 utf-8"

_morvalt_files() {
  if declare -F _filedir >/dev/null; then
    _filedir
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
  fi
}

_morvalt() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= prefix=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # --format=ini: bash splits at "=" unless COMP_WORDBREAKS lacks it.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    prefix=$prev=
    cur=${cur#*=}
  fi

  local commands="show get set memo rm rename passwd export import batch check info salvage list find"
  # Options that take a value, so the next word is not a positional.
  local valued=" --password-file --new-password-file --input --encoding "
  valued+=" --format --color --default --set --output "
  valued+=" --input-encoding --ini-dialect --duplicates --section --max-input "

  # The subcommand is the first word that is not an option; the words that
  # follow it, less options and their values, are its positionals.
  local i word command= positionals=0 dashdash= skip=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((skip > 0)); then
      ((skip--))
      continue
    fi
    if [[ -z $dashdash && $word == -* ]]; then
      if [[ $word == -- ]]; then
        dashdash=1
      elif [[ $valued == *" $word "* ]]; then
        # "--format ini", or "--format" "=" "ini" as bash splits it.
        skip=1
        [[ ${COMP_WORDS[i + 1]} == = ]] && skip=2
      fi
    elif [[ -z $command ]]; then
      command=$word
    else
      positionals=$((positionals + 1))
    fi
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    fi
    return 0
  fi
  # The habitual names the tool takes for its subcommands.
  case $command in
    ls) command=list ;;
    cat) command=show ;;
    delete | remove) command=rm ;;
    mv) command=rename ;;
  esac

  if [[ -z $dashdash ]]; then
    local values=
    case $prev in
      --password-file | --new-password-file | --input | --output)
        _morvalt_files "$cur"
        return 0
        ;;
      --encoding | --input-encoding) values=$_morvalt_code_pages ;;
      --ini-dialect) values="auto plain export desktop systemd python" ;;
      --duplicates) values="keep last first" ;;
      --section) return 0 ;;
      --format) values="json ini" ;;
      --color) values="auto always never" ;;
      --default | --set | --max-input) return 0 ;;
    esac
    if [[ -n $values ]]; then
      mapfile -t COMPREPLY < <(compgen -P "$prefix" -W "$values" -- "$cur")
      return 0
    fi
  fi

  local options="--password-file --encoding --max-input -h --help"
  local write="--dry-run -n --backup"
  case $command in
    show) options+=" --color --no-pager" ;;
    get) options+=" --int --strict --json --default" ;;
    set) options+=" --int --text --existing $write" ;;
    memo) options+=" --set $write" ;;
    rm) options+=" $write" ;;
    rename) options+=" --allow-duplicate $write" ;;
    passwd) options+=" --new-password-file $write" ;;
    export) options+=" --format" ;;
    import)
      options+=" --format --input --input-encoding --ini-dialect --duplicates"
      options+=" --allow-empty --merge --section $write"
      ;;
    list) options+=" --null -z" ;;
    find) options+=" --regex -E --ignore-case -i --case-sensitive --names --values" ;;
    batch) options+=" --input $write" ;;
    check) options+=" --quiet -q" ;;
    info) ;;
    salvage) options+=" --output -o" ;;
    *) return 0 ;;
  esac

  if [[ -z $dashdash && $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --" -- "$cur")
  elif ((positionals == 0)) || [[ $command == check ]]; then
    _morvalt_files "$cur"
  fi
  return 0
}

complete -F _morvalt morvalt
