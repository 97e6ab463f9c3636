#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the ordinary build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
scripts/sanitized-tests.sh
scripts/fuzz.sh
