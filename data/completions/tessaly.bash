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
        -o|--options|-p|--prompt)
            # A comma-separated option list, or free text: nothing to offer.
            COMPREPLY=()
            return
            ;;
        -l|--lines)
            mapfile -t COMPREPLY < <(compgen -W '5 10 15 20' -- "$cur")
            return
            ;;
    esac

    mapfile -t COMPREPLY < <(compgen -W '-d --daemon -o --options -m --dmenu -f --finder -t --toggle
                                         -h --help -v --version --quiet --verbose -p --prompt -l --lines
                                         --index --quit --check-config' -- "$cur")
}

complete -F _tessaly tessaly
