#!/usr/bin/env bash
# Drives rastek's bash completion as bash does on Tab: bash-completion loaded, the completion
# sourced, COMP_WORDS and COMP_CWORD set as bash splits the line, the function that
# `complete -p rastek` names called, and COMPREPLY read. Every option of `rastek --help` must
# be offered, and no other.
#   completion_test.sh RASTEK COMPLETION-FILE
set -o pipefail  # not -u: bash-completion's own functions expect unset variables
export LC_ALL=C
program=$(realpath "$1") completion=$2
source "$(dirname "$0")/help_options.sh"

bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
    echo "bash-completion is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
source "$bash_completion"
source "$completion"
function=$(complete -p rastek 2>/dev/null | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || { echo "$completion registers no function for rastek"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch game.BIN movie.str 'two words.xa' archive.PAK pal.tim
mkdir out textures textures.old

# The replies to completing the last of WORDS, sorted, joined by '|'. Bash splits the line at
# '=' too: "--output=tex" comes as the words "--output", "=", "tex".
replies()
{
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE=$1
    local index
    for ((index = 1; index < $#; index++)); do
        [[ ${COMP_WORDS[index]} == = || ${COMP_WORDS[index - 1]} == = ]] || COMP_LINE+=' '
        COMP_LINE+=${COMP_WORDS[index]}
    done
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" rastek "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if ((${#COMPREPLY[@]} > 0)); then printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|'; fi
}

failed=0
check()
{
    local expected=$1
    shift
    local got
    got=$(replies "$@")
    if [[ $got != "$expected" ]]; then
        echo "completing '$*': expected '$expected', got '$got'"
        failed=1
    fi
}

# Options by their beginning.
check '--skip-ext|--skip-first' rastek --sk
check '--no-flag-check|--no-id-check|--no-version-check' rastek -q --no
# Values: directories for the output, the current directory's extensions for --skip-ext (the
# last item of a comma list), nothing for a name, a pattern or a number.
check 'out|textures|textures.old' rastek -o ''
check 'textures|textures.old' rastek --output = tex
check 'BIN|PAK|str|tim|xa' rastek --skip-ext ''
check 'BIN,str' rastek --skip-ext BIN,s
check '' rastek -b ''
check '' rastek --dirs ''
check '' rastek --max-size ''
# A colour table from a TIM file (or a number of the user's own), and directories on the way.
check 'out|pal.tim|textures|textures.old' rastek --to-png --clut ''
# INPUT: files and directories, also after options.
check 'archive.PAK|game.BIN|movie.str|out|pal.tim|textures|textures.old|two words.xa' rastek ''
check 'game.BIN' rastek -r -o out g

offered=$(replies rastek - | tr '|' '\n' | sort -u)
listed=$(help_options "$program") || { echo "'$program --help' failed"; exit 1; }
compare_options rastek "$listed" "the completion" "$offered" || failed=1
exit $failed
