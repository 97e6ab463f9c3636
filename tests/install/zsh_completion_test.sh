#!/usr/bin/env bash
# Drives rastek's zsh completion in an interactive zsh, as Tab does (zsh_complete.zsh), and
# checks what it offers; every option of `rastek --help` must be offered, and no other.
#   zsh_completion_test.sh RASTEK COMPLETION-DIRECTORY
set -uo pipefail
export LC_ALL=C
program=$(realpath "$1") completions=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source "$here/help_options.sh"
if ! command -v zsh >/dev/null; then
  echo "zsh is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch game.BIN movie.str archive.PAK
mkdir out textures

# Each line to complete, and the matches expected, sorted and joined by '|'.
cases=(
  'rastek --sk' '--skip-ext|--skip-first'
  'rastek -o ' 'out|textures'
  'rastek --output=te' 'textures'
  'rastek --skip-ext=' 'BIN|PAK|str'
  'rastek --skip-ext=BIN,' 'PAK|str'
  'rastek -b ' ''
  'rastek --max-size ' ''
  'rastek ' 'archive.PAK|game.BIN|movie.str|out|textures'
  'rastek -r -o out g' 'game.BIN'
)
lines=()
for ((index = 0; index < ${#cases[@]}; index += 2)); do lines+=("${cases[index]}"); done
output=$(timeout 60 zsh "$here/zsh_complete.zsh" "$completions" "$scratch" "${lines[@]}" 'rastek -')
[[ $? -eq 0 ]] || { echo "zsh did not complete: $output"; exit 1; }

# The matches offered for LINE, sorted, joined by '|'.
offered()
{
  awk -v line="== $1" '$0 == line { on = 1; next } /^== / { on = 0 } on' <<<"$output" |
    sort -u | paste -sd '|'
}

failed=0
for ((index = 0; index < ${#cases[@]}; index += 2)); do
  got=$(offered "${cases[index]}")
  if [[ $got != "${cases[index + 1]}" ]]; then
    echo "completing '${cases[index]}': expected '${cases[index + 1]}', got '$got'"
    failed=1
  fi
done

listed=$(help_options "$program") || { echo "'$program --help' failed"; exit 1; }
compare_options rastek "$listed" "the zsh completion" "$(offered 'rastek -' | tr '|' '\n')" ||
  failed=1
exit $failed
