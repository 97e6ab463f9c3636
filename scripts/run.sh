#!/usr/bin/env bash
# Installs what is missing, builds the two programs (nothing else: scripts/test.sh builds the
# tests), and runs one: the desktop program rastek95 when a display is there; otherwise (or
# with files given as arguments) the command line's main job, the images of the bundled sample
# (or of the files) extracted into a new temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh rastek95 rastek
if [[ $# -eq 0 && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) && -x build/app/rastek95 ]]; then
  # The desktop program keeps its settings file in the directory it starts in, as it does when
  # started from the desktop's menu: the home directory.
  program="$PWD/build/app/rastek95"
  cd "$HOME"
  exec "$program"
fi
[[ $# -gt 0 ]] || echo "No display found: running the command line on the bundled sample instead."
inputs=("$@")
[[ ${#inputs[@]} -gt 0 ]] || inputs=(samples/sample.bin)
out=$(mktemp -d "${TMPDIR:-/tmp}/rastek.XXXXXX")
build/cli/rastek -o "$out" "${inputs[@]}"
echo "Extracted into $out:"
ls -l "$out"
