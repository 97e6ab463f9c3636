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
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
