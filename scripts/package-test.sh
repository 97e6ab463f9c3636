#!/usr/bin/env bash
# Tests the Debian package as a user gets it: made by scripts/package.sh, its file list checked,
# unpacked into a throwaway root (dpkg -x), the installed rastek run on the bundled sample, its
# manual pages and completion found where man and bash-completion look, and the package and its
# desktop entry held to lintian and desktop-file-validate. Skipped where dpkg is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v dpkg-deb >/dev/null; then
  echo "package test skipped: dpkg is missing (not a Debian system)"
  exit 0
fi
fail() {
  echo "package test: $*" >&2
  exit 1
}

deb=$(scripts/package.sh | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
root=$(mktemp -d "${TMPDIR:-/tmp}/rastek-package.XXXXXX")
trap 'rm -rf "$root"' EXIT

# The files, exactly; every one owned by root.
expected=$(
  {
    printf '%s\n' usr/bin/rastek usr/bin/rastek95 \
      usr/share/applications/rastek95.desktop \
      usr/share/bash-completion/completions/rastek \
      usr/share/doc/rastek95/changelog.gz usr/share/doc/rastek95/copyright \
      usr/share/icons/hicolor/32x32/apps/rastek95.png \
      usr/share/icons/hicolor/64x64/apps/rastek95.png \
      usr/share/man/man1/rastek.1.gz usr/share/man/man1/rastek95.1.gz \
      usr/share/zsh/vendor-completions/_rastek
    for page in app/help/*.html; do echo "usr/share/rastek95/help/${page##*/}"; done
  } | sort
)
contents=$(dpkg-deb -c "$deb")
packaged=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$contents" | sort)
if [[ $packaged != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$packaged") | sed -n 's/^</missing:/p; s/^>/unexpected:/p' >&2
  fail "$deb does not hold the expected files"
fi
awk '$2 != "root/root" { exit 1 }' <<<"$contents" || fail "files not owned by root in $deb"

dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin

# The installed command line on the bundled sample: its eight images, byte for byte.
[[ $("$bin/rastek" --version) == "rastek (Rastek for windows 95) $version" ]] ||
  fail "rastek --version does not say $version"
out=$root/out
mkdir "$out"
"$bin/rastek" -q -o "$out" samples/sample.bin
count=0
while IFS=$'\t' read -r _ offset length _; do
  count=$((count + 1))
  image=$(printf '%s/Save%04d.TIM' "$out" "$count")
  cmp -s "$image" <(tail -c "+$((offset + 1))" samples/sample.bin | head -c "$length") ||
    fail "$image is not the image at offset $offset of samples/sample.bin"
done < <("$bin/rastek" --list -q samples/sample.bin)
[[ $count -eq 8 && $(ls "$out" | wc -l) -eq 8 ]] ||
  fail "the installed rastek found $count images in samples/sample.bin, not 8"

# The desktop program answers without a display.
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/rastek95" --version) == \
  "rastek95 (Rastek for windows 95) $version" ]] || fail "rastek95 --version does not say $version"

# The newest changelog entry is this version.
zcat "$root/usr/share/doc/rastek95/changelog.gz" >"$root/changelog"
[[ $(dpkg-parsechangelog -l "$root/changelog" -S Version) == "$version" ]] ||
  fail "package/changelog has no entry for version $version"

# Found where they are looked for: the manual pages by man, the completions by bash-completion
# and by zsh's compinit.
for page in rastek rastek95; do
  MANPATH=$root/usr/share/man man -w "$page" >/dev/null || fail "man does not find $page"
done
XDG_DATA_DIRS=$root/usr/share BASH_COMPLETION_USER_DIR=$root/none bash -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion rastek &&
   complete -p rastek >/dev/null' || fail "bash-completion does not load the completion of rastek"
zsh -fc "fpath=($root/usr/share/zsh/vendor-completions \$fpath); autoload -Uz compinit;
  compinit -u -D; [[ \${_comps[rastek]} == _rastek ]]" || fail "zsh does not find the completion of rastek"

desktop-file-validate "$root/usr/share/applications/rastek95.desktop" ||
  fail "the desktop entry does not validate"
# Errors and warnings fail; the warnings left on purpose are overridden in the package, each
# with its reason.
lintian --fail-on error,warning "$deb" || fail "lintian finds fault with $deb"
echo "package test: $(basename "$deb") passed ($(wc -l <<<"$packaged") files)"
