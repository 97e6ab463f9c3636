#!/usr/bin/env bash
# Configures build/ and builds the targets named as arguments, or everything (the programs,
# tests, fuzz targets and benchmarks) without arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
[[ $# -eq 0 ]] || targets=(--target "$@")
cmake --build build --parallel "$(nproc)" "${targets[@]}"
