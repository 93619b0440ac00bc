# bash completion of nrdic (installed as bash-completion/completions/nrdic).
# The options are those of `nrdic COMMAND --help`; a test checks that both
# lists agree.
_nrdic()
{
    local cur prev cmd
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    cmd=${COMP_WORDS[1]}
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "lookup index import sort --help --version" -- "$cur"))
        return
    fi
    case $prev in
        -t|--type) COMPREPLY=($(compgen -W "E F P S T" -- "$cur")); return ;;
        --encoding) COMPREPLY=($(compgen -W "UTF-8 EUC-JP CP932" -- "$cur")); return ;;
        -d|--dict|-o|--output|--config) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --enabled|--inflection) COMPREPLY=($(compgen -W "all none 1 2 3 4 5" -- "$cur")); return ;;
        --limit|--following|--capacity|--popup|--offset-y|--text-color|--back-color|--font|--owner) return ;;
    esac
    local opts
    case $cmd in
        lookup) opts="-d --dict -t --type --enabled --inflection --phrase --fallback --limit --following
                      --exact-word --capacity --popup --offset-y --text-color --back-color --font --owner
                      --raw --json --batch --config --no-config -h --help" ;;
        index) opts="-t --type -o --output --progress --show-log -h --help" ;;
        sort) opts="-t --type -o --output -h --help" ;;
        import) opts="-o --output -t --type --invert --encoding --skip-unmappable --no-index -h --help" ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    elif [ "$cmd" = index ] || [ "$cmd" = import ] || [ "$cmd" = sort ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _nrdic nrdic
