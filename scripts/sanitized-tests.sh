#!/usr/bin/env bash
# Builds everything again with clang under AddressSanitizer and UndefinedBehaviorSanitizer, the
# fuzz targets on libFuzzer, into build-asan/, and runs every test there, the desktop program's
# on the offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRASTEK_BUILD_GUI=ON -DRASTEK_BUILD_BENCH=OFF -DRASTEK_SANITIZE=ON -DRASTEK_FUZZ=ON >/dev/null
cmake --build build-asan --parallel "$(nproc)"
source scripts/sanitizer-options.sh
export QT_QPA_PLATFORM=offscreen
# The test on a real display and a real sound server runs in the ordinary build only.
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" -E '^real_display_test$'
