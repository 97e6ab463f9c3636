#!/usr/bin/env zsh
# Completes each LINE in an interactive zsh, as Tab does, and prints the matches offered:
# "== LINE", then one match a line.
#   zsh_complete.zsh COMPLETION-DIRECTORY WORKING-DIRECTORY LINE...
# The shell runs in a pseudo-terminal (zpty) with compinit and the completion's directory in
# fpath; compadd is wrapped to print what it adds, and a key bound to complete-word prints a
# mark after the matches, so that the reader knows where they end.
zmodload zsh/zpty || exit 1
completions=$1 directory=$2
shift 2
setup=$(mktemp)
trap 'rm -f $setup' EXIT
cat >$setup <<SETUP
PS1=''
cd ${(q)directory}
fpath=(${(q)completions} \$fpath)
autoload -Uz compinit && compinit -u -D
unsetopt beep
zstyle ':completion:*' menu no
compadd() {
  local -a added
  builtin compadd -O added "\$@"
  (( \${#added} )) && printf '\nMATCH:%s' "\${added[@]}"
  builtin compadd "\$@"
}
complete-and-mark() {
  zle complete-word
  print -rn -- \$'\nEND\n'
  zle kill-whole-line
}
zle -N complete-and-mark
bindkey '^T' complete-and-mark
SETUP
zpty shell zsh -f -i
# The mark's text is split here, so that the echo of this command does not end the first read.
zpty -w shell "source ${(q)setup}; print 'READ''Y'"
zpty -r -m shell output '*READY*' || exit 1
for line in "$@"; do
  zpty -w -n shell "$line"$'\x14'
  output=
  zpty -r -m shell output $'*\nEND*' || { print -r -- "no answer to '$line'"; exit 1 }
  print -r -- "== $line"
  print -rl -- ${(u)${(M)${(f)output//$'\r'}:#MATCH:*}#MATCH:}
done
zpty -d shell
