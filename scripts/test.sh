#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the ordinary build, the Debian package,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded run
# of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
scripts/package-test.sh
scripts/sanitized-tests.sh
scripts/fuzz.sh
