# bash completion for rastek, the command line of Rastek for windows 95.
# The options are those of `rastek --help`; a test names any that is missing here.

# The extensions of the files in the current directory, for the last item of a comma list.
_rastek_extensions()
{
    local done_items="" item=$cur
    if [[ $cur == *,* ]]; then
        done_items=${cur%,*},
        item=${cur##*,}
    fi
    local -A seen=()
    local name
    for name in *.*; do
        [[ -f $name ]] && seen[${name##*.}]=1
    done
    local IFS=$'\n'
    COMPREPLY=($(compgen -P "$done_items" -W "${!seen[*]}" -- "$item"))
}

_rastek()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -o | --output)
            _filedir -d
            return
            ;;
        --skip-ext)
            _rastek_extensions
            return
            ;;
        --sectors)
            COMPREPLY=($(compgen -W 'auto off 2352 2336 2448' -- "$cur"))
            return
            ;;
        --clut)
            # A table number, or a TIM file whose table to take.
            _filedir '@(tim|TIM)'
            return
            ;;
        -b | --base | --dirs | --max-size | --threads)
            # A name, a pattern or a number of the user's own.
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        local options='-h --help --version -o --output -b --base -r --recursive --dirs
            --skip-first --no-version-check --no-id-check --no-flag-check --lenient --without-clut --skip-ext
            --max-size --ask --list -q --quiet --sectors --png --json --unique --to-png --clut
            --all-cluts --record --threads --put-back --undo --dry-run --force --fit-colours --vram'
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # INPUT: files and directories.
    _filedir
} &&
    complete -F _rastek rastek
