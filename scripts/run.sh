#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job: the images of the bundled
# sample (or of the files given as arguments) extracted into a new temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
inputs=("$@")
[[ ${#inputs[@]} -gt 0 ]] || inputs=(samples/sample.bin)
out=$(mktemp -d "${TMPDIR:-/tmp}/rastek.XXXXXX")
build/cli/rastek -o "$out" "${inputs[@]}"
echo "Extracted into $out:"
ls -l "$out"
