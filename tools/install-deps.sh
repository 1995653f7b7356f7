#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git zip
  clang-14 libclang-rt-14-dev lld
  libsdl2-dev libphysfs-dev libboost-dev libboost-serialization-dev
  zlib1g-dev libpng-dev libjpeg-dev libvorbis-dev libogg-dev
  libgl-dev libgl1-mesa-dev libgl1-mesa-dri libx11-dev libxcb-xinput-dev libxtst-dev xvfb xauth xfonts-base
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev fonts-dejavu-core librsvg2-dev libcairo2-dev
  libpugixml-dev libexpat1-dev imagemagick
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
