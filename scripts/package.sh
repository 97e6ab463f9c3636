#!/usr/bin/env bash
# Installs what is missing, builds what the Debian package holds, and makes the package in
# build/deb/; prints its path. Install it with: sudo apt install ./build/deb/NAME.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh rastek95 rastek compressed-docs
rm -rf build/deb
(cd build && cpack -G DEB -B "$PWD/deb" >/dev/null)
# CPack leaves its staging tree beside the package.
rm -rf build/deb/_CPack_Packages
ls "$PWD"/build/deb/*.deb
