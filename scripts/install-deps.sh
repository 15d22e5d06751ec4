#!/usr/bin/env bash
# Installs the Debian packages that ember needs to build, test and benchmark.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  nlohmann-json3-dev libsqlite3-dev libcli11-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev
  libsndfile1-dev vorbis-tools
  openmpi-bin libopenmpi-dev
  libgif-dev
  clang libclang-rt-14-dev
  libglm-dev
  libgdal-dev gdal-bin
  libsdl2-dev libgl-dev libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libimgui-dev
  fonts-dejavu-core
  libtinygltf-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
