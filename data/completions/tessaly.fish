# fish completion for tessaly

complete -c tessaly -f
complete -c tessaly -s d -l daemon -d 'Do not open after initializing'
complete -c tessaly -s o -l options -x -d 'Pass an explicit option array (a,b,c)'
complete -c tessaly -s m -l dmenu -d 'Read newline-separated options from stdin'
complete -c tessaly -s f -l finder -x -a 'desktop unicode math font' -d 'Use the specified finder'
complete -c tessaly -s t -l toggle -d 'Toggle instead of opening'
complete -c tessaly -s h -l help -d 'Print the usage text'
complete -c tessaly -s v -l version -d 'Print version info'
complete -c tessaly -l quiet -d 'Disable all logging'
complete -c tessaly -l verbose -d 'Enable too much logging'
complete -c tessaly -s p -l prompt -x -d 'Show this prompt before the search text'
complete -c tessaly -s l -l lines -x -a '5 10 15 20' -d 'Show at most this many rows (1 to 50)'
complete -c tessaly -l index -d 'Print the position of the chosen option instead of its text'
complete -c tessaly -l quit -d 'End the running instance'
complete -c tessaly -l check-config -d 'Print every error of the configuration file'
