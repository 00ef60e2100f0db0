#!/bin/bash
# Installs the build into a temporary DESTDIR and checks what a user gets there: every
# file in its place and nothing else, a binary that runs, a manual page that renders
# cleanly and lists every option, completions the shells accept, and a sound user unit.
#
# Environment (set by tests/install/CMakeLists.txt): BUILD_DIR, PREFIX, BINDIR, LIBDIR,
# MANDIR, DOCDIR, DATADIR (all absolute install paths), VERSION, TESSALY_BIN.
set -u
export LC_ALL=C.UTF-8

status=0
fail() {
    echo "FAIL: $*"
    status=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
# Shells and man keep state under HOME; never let them reach the real one.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
       XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"

if ! out=$(DESTDIR=$root cmake --install "$BUILD_DIR" 2>&1); then
    echo "$out"
    fail "cmake --install failed"
    exit 1
fi

# --- every file in its place, and nothing else --------------------------------------
expected=(
    "$BINDIR/tessaly"
    "$LIBDIR/tessaly/libtessaly-instance.so"
    "$LIBDIR/tessaly/libtessaly-calculator.so"
    "$LIBDIR/tessaly/tessaly-calculator-process"
    "$MANDIR/man1/tessaly.1"
    "$DOCDIR/tessaly.conf"
    "$PREFIX/lib/systemd/user/tessaly.service"
    "$DATADIR/bash-completion/completions/tessaly"
    "$DATADIR/zsh/vendor-completions/_tessaly"
    "$DATADIR/fish/vendor_completions.d/tessaly.fish"
)
for f in "${expected[@]}"; do
    [ -f "$root$f" ] || fail "not installed: $f"
done
[ -x "$root$BINDIR/tessaly" ] || fail "not executable: $BINDIR/tessaly"
while IFS= read -r f; do
    f=${f#"$root"}
    found=0
    for e in "${expected[@]}"; do
        [ "$f" = "$e" ] && found=1
    done
    [ $found = 1 ] || fail "installed but not expected (list it in tests/install/check-install.sh): $f"
done < <(find "$root" ! -type d)

# --- the installed binary ------------------------------------------------------------
# Its RUNPATH names the final library folder, which does not exist under a DESTDIR, so it
# is run here with LD_LIBRARY_PATH pointing into the DESTDIR.
bin=$root$BINDIR/tessaly
libs=$root$LIBDIR/tessaly
runpath=$(readelf -d "$bin" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
# A binary that carries the base layers itself needs no library of ours at start-up.
if readelf -d "$bin" | grep -q 'NEEDED.*\[libtessaly-'; then
    case ":$runpath:" in
        *":$LIBDIR/tessaly:"*) ;;
        *) fail "RUNPATH of the installed binary is '$runpath', it must hold $LIBDIR/tessaly" ;;
    esac
fi
[ -z "$runpath" ] || case ":$runpath:" in
    *"::"*) fail "RUNPATH of the installed binary has an empty entry (the current directory): '$runpath'" ;;
esac
case $runpath in
    *"$BUILD_DIR"*) fail "RUNPATH of the installed binary points into the build tree: $runpath" ;;
esac
for f in "$bin" "$libs/libtessaly-instance.so" "$libs/libtessaly-calculator.so" "$libs/tessaly-calculator-process"; do
    deps=$(LD_LIBRARY_PATH=$libs ldd "$f" 2>&1)
    if grep -q 'not found' <<<"$deps"; then
        fail "unresolved libraries of ${f#"$root"}:"$'\n'"$deps"
    fi
    while read -r name path; do
        [ "$path" = "$libs/$name" ] || fail "${f#"$root"} loads $name from '$path', not the installed copy"
    done < <(sed -n 's/^\s*\(libtessaly-[a-z]*\.so\) => \([^ ]*\).*/\1 \2/p' <<<"$deps")
done
for args in --version --help; do
    if ! installed=$(LD_LIBRARY_PATH=$libs "$bin" $args 2>&1); then
        fail "installed 'tessaly $args' exits with an error: $installed"
    fi
    built=$("$TESSALY_BIN" $args 2>&1)
    [ "$installed" = "$built" ] || fail "installed 'tessaly $args' prints '$installed', the build prints '$built'"
done

# --- manual page ---------------------------------------------------------------------
page=$root$MANDIR/man1/tessaly.1
# Every groff warning, not only the macro ones that plain --warnings shows.
warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null) || fail "man -l failed on the installed page"
[ -z "$warnings" ] || fail "the manual page renders with warnings:"$'\n'"$warnings"
[ "$(MANPATH=$root$MANDIR man -w tessaly 2>/dev/null)" = "$page" ] ||
    fail "'man tessaly' does not find the installed page under $MANDIR"
grep -q "^\.TH TESSALY 1 \"[^\"]*\" \"tessaly $VERSION\"" "$page" ||
    fail "the manual page's title line does not carry version $VERSION"

text=$(MANWIDTH=1000 man -l "$page" 2>/dev/null)
grep -qF "Tessaly v$VERSION" <<<"$text" || fail "the manual page does not show the version line 'Tessaly v$VERSION'"
# The options as the manual page's list shows them; the usage text adds any it has.
options=("-d, --daemon" "-o, --options" "-m, --dmenu" "-f, --finder" "-t, --toggle" "-h, --help"
         "-v, --version" "--quiet" "--verbose")
while IFS= read -r line; do
    options+=("$line")
done < <("$TESSALY_BIN" --help 2>/dev/null |
         sed -n -e 's/^ \(-[a-zA-Z]\) | \(--[a-z-]*\) .*/\1, \2/p' -e 's/^    | \(--[a-z-]*\) .*/\1/p')
for opt in "${options[@]}"; do
    grep -qE -- "^ +$opt( |\$)" <<<"$text" || fail "the manual page does not list the option '$opt'"
done
words=()
for opt in "${options[@]}"; do
    read -ra pair <<<"${opt//,/}"
    words+=("${pair[@]}")
done
want_options=$(printf '%s\n' "${words[@]}" | sort -u)
want_finders=$(printf '%s\n' desktop font math unicode)

# --- completions ---------------------------------------------------------------------
bashcomp=$root$DATADIR/bash-completion/completions/tessaly
bash -n "$bashcomp" || fail "bash does not accept the bash completion"
complete_bash() { # words of the command line; the last one is being completed
    bash --norc --noprofile -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _tessaly
        printf "%s\n" "${COMPREPLY[@]}"' _ "$bashcomp" "$@" | sort -u
}
[ "$(complete_bash tessaly "")" = "$want_options" ] ||
    fail "bash completes 'tessaly ' to:"$'\n'"$(complete_bash tessaly "")"
[ "$(complete_bash tessaly -f "")" = "$want_finders" ] ||
    fail "bash completes 'tessaly -f ' to: $(complete_bash tessaly -f "")"
[ "$(complete_bash tessaly --quiet --finder m)" = "math" ] ||
    fail "bash completes 'tessaly --quiet --finder m' to: $(complete_bash tessaly --quiet --finder m)"
[ -z "$(complete_bash tessaly --options "")" ] || fail "bash offers words for the value of --options"

if command -v zsh >/dev/null; then
    zshdir=$root$DATADIR/zsh/vendor-completions
    zsh -n "$zshdir/_tessaly" || fail "zsh does not accept the zsh completion"
    registered=$(zsh -f -c 'fpath=($1 $fpath); autoload -Uz compinit; compinit -u -D; print -r -- ${_comps[tessaly]}' \
                 _ "$zshdir")
    [ "$registered" = "_tessaly" ] || fail "compinit does not register _tessaly for tessaly from $DATADIR/zsh/vendor-completions"
    # The option specs the completion hands to _arguments: every option, and the finder names.
    specs=$(zsh -f -c '_arguments() { print -rl -- "$@" }; source $1' _ "$zshdir/_tessaly")
    [ "$(sed -e 's/^([^)]*)//' -e 's/^\*//' -e 's/\[.*//' <<<"$specs" | sort -u)" = "$want_options" ] ||
        fail "the zsh completion's options are:"$'\n'"$specs"
    [ "$(sed -n 's/^.*--finder\[.*:(\(.*\))$/\1/p' <<<"$specs" | tr ' ' '\n' | sort)" = "$want_finders" ] ||
        fail "the zsh completion does not offer the finder names for --finder:"$'\n'"$specs"
else
    echo "zsh not installed: zsh completion not checked"
fi

if command -v fish >/dev/null; then
    fishcomp=$root$DATADIR/fish/vendor_completions.d/tessaly.fish
    fish --no-config -n "$fishcomp" || fail "fish does not accept the fish completion"
    complete_fish() {
        # shellcheck disable=SC2016 # fish expands $argv itself
        fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$fishcomp" "$1" | cut -f1 | sort -u
    }
    want_long=$(grep -- '^--' <<<"$want_options")
    [ "$(complete_fish "tessaly --")" = "$want_long" ] ||
        fail "fish completes 'tessaly --' to:"$'\n'"$(complete_fish "tessaly --")"
    for line in "tessaly --finder " "tessaly -f "; do
        [ "$(complete_fish "$line")" = "$want_finders" ] || fail "fish completes '$line' to: $(complete_fish "$line")"
    done
    [ -z "$(complete_fish "tessaly -o ")" ] || fail "fish offers words for the value of -o"
else
    echo "fish not installed: fish completion not checked"
fi

# --- systemd user unit ---------------------------------------------------------------
unit=$root$PREFIX/lib/systemd/user/tessaly.service
for line in "ExecStart=$BINDIR/tessaly --daemon" "PartOf=graphical-session.target" \
            "After=graphical-session.target" "Restart=on-failure" "KillMode=process" \
            "WantedBy=graphical-session.target"; do
    grep -qxF "$line" "$unit" || fail "the unit lacks the line '$line'"
done
grep -q '@' "$unit" && fail "the unit holds an unreplaced placeholder: $(grep '@' "$unit")"
if command -v systemd-analyze >/dev/null; then
    # verify needs the command to exist, so point it at the DESTDIR copy; the manual page
    # named under Documentation= is looked up in the DESTDIR too.
    mkdir -p "$work/unit"
    sed "s#^ExecStart=$BINDIR/#ExecStart=$root$BINDIR/#" "$unit" >"$work/unit/tessaly.service"
    # Bad settings are only warnings to verify; any output counts as a failure.
    mkdir -m 700 "$work/run"
    verify=$(XDG_RUNTIME_DIR=$work/run MANPATH=$root$MANDIR systemd-analyze --user verify "$work/unit/tessaly.service" 2>&1) ||
        fail "systemd-analyze verify rejects the unit"
    [ -z "$verify" ] || fail "systemd-analyze verify reports:"$'\n'"$verify"
else
    echo "systemd-analyze not installed: unit checked by its keys only"
fi

[ $status = 0 ] && echo "install into DESTDIR checked: ${#expected[@]} files"
exit $status
