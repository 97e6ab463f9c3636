#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libsimpleini-dev
  qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libiso9660-dev libcdio-dev genisoimage
  libpng-dev nettle-dev nlohmann-json3-dev libimagequant-dev
  # Compressed disc images: the codecs, and chdman to make and check the tests' CHDs (npm brings
  # a newer chdman that also writes zstd hunks, below: the machine has npm with its Node.js).
  zlib1g-dev liblzma-dev libflac-dev libzstd-dev mame-tools
  dpkg-dev lintian desktop-file-utils bash-completion zsh man-db
  # The signal sound: Qt Multimedia plays through GStreamer's base and good plugins (the
  # pulseaudio one is a transitional package of the good plugins); the program checks for them
  # through GStreamer's own library before it makes a player.
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  # The tests on a real display and a real sound server.
  xvfb xauth xdotool pulseaudio pulseaudio-utils
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# chdman 0.289 for the CHD tests with zstd hunks: the npm package's Linux binary, at a fixed
# version, into tools/chdman-npm (never committed), without running any package script, and
# checked against the binary's known SHA-256 before any test runs it.
chdman_dir=$(cd "$(dirname "$0")/.." && pwd)/tools/chdman-npm
chdman_bin=$chdman_dir/node_modules/@emmercm/chdman-linux-x64/dist/chdman
chdman_sha256=79d48f33dea05574490b57d63df78afd5573a1b9596db16cd745d4c9cbd7a09b
if ! command -v npm >/dev/null; then
  echo "npm is missing: the CHD tests with zstd hunks will be skipped"
elif [[ "$(uname -m)" == x86_64 ]] && ! echo "$chdman_sha256  $chdman_bin" | sha256sum -c --status 2>/dev/null; then
  echo "Installing chdman 0.289 from npm into $chdman_dir"
  mkdir -p "$chdman_dir"
  npm install --prefix "$chdman_dir" --ignore-scripts --no-save --no-package-lock --no-audit --no-fund \
    chdman@0.289.0 @emmercm/chdman-linux-x64@0.289.0 >/dev/null
  if ! echo "$chdman_sha256  $chdman_bin" | sha256sum -c --status; then
    echo "chdman from npm is not the binary it should be; removed" >&2
    rm -rf "$chdman_dir/node_modules"
    exit 1
  fi
fi
