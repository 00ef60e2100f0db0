# bash completion for tessaly

_tessaly() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    case $prev in
        -f|--finder)
            mapfile -t COMPREPLY < <(compgen -W 'desktop unicode math font' -- "$cur")
            return
            ;;
        -o|--options)
            # A comma-separated option list: nothing to offer.
            COMPREPLY=()
            return
            ;;
    esac

    mapfile -t COMPREPLY < <(compgen -W '-d --daemon -o --options -m --dmenu -f --finder -t --toggle
                                         -h --help -v --version --quiet --verbose' -- "$cur")
}

complete -F _tessaly tessaly
