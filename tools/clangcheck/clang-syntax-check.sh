#!/usr/bin/env bash
# Parses every library and plug-in source of a configured build with clang (-fsyntax-only), so
# that code only GCC accepts (a declaration GCC reads one way and clang another) is caught where
# the tree is built with GCC. Usage: clang-syntax-check.sh COMPILE_COMMANDS_JSON [JOBS]
# Exits 77 (a skipped test) when no clang++ is installed.
set -euo pipefail
commands=$1
jobs=${2:-${JOBS:-2}}
clang=$(command -v clang++ || true)
if [ -z "$clang" ]; then
    echo "clang++ is not installed: the check is skipped"
    exit 77
fi
[ -f "$commands" ] || { echo "no $commands"; exit 1; }
# CMake writes each entry's directory and command on lines of their own. Test programs are left
# out: the check guards the libraries the other compilers must build.
list=$(mktemp)
trap 'rm -f "$list"' EXIT
sed -n -e 's/^ *"directory": "\(.*\)",$/D\1/p' -e 's/^ *"command": "\(.*\)",$/C\1/p' "$commands" |
    while IFS= read -r line; do
        case "$line" in
            D*) directory=${line#D} ;;
            C*)
                command=${line#C}
                case "$command" in *_tests.dir/*|*/tests/*) continue ;; esac
                printf '%s\t%s\n' "$directory" "$command"
                ;;
        esac
    done >"$list"
count=$(wc -l <"$list")
[ "$count" -gt 0 ] || { echo "no library sources in $commands"; exit 1; }
echo "clang syntax check of $count compile commands with $jobs jobs"
# Each command: GCC's compiler and output replaced by clang's syntax-only parse, warnings off
# (only what clang refuses fails the check).
check_one() {
    local directory=${1%%$'\t'*} command=${1#*$'\t'}
    # JSON's escapes: \\ and \" (the shell's own quoting is inside).
    command=${command//\\\\/$'\x01'}
    command=${command//\\\"/\"}
    command=${command//$'\x01'/\\}
    command=${command#* }
    command=${command/ -o * -c / -c }
    command=${command//-Wno-subobject-linkage/}
    cd "$directory"
    # shellcheck disable=SC2086
    if ! out=$(eval "\"$CLANG\" -fsyntax-only -w $command" 2>&1); then
        printf '%s\n' "$out" >&2
        return 1
    fi
}
export -f check_one
export CLANG=$clang
tr '\n' '\0' <"$list" | xargs -0 -P "$jobs" -I{} bash -c 'check_one "$1"' _ {}
echo "clang parses every library source"
