#!/usr/bin/env bash
# Installs every Debian package the program, its tests and its tools need. Idempotent: apt is only
# touched when something is missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev clang lld libfuzzer-14-dev
  libxml2-dev libexpat1-dev libmozjs-102-dev liblua5.1-0-dev libtolua++5.1-dev
  libfreetype-dev libftgl-dev libode-dev libglew-dev libopenal-dev libopenthreads-dev libssl-dev
  zlib1g-dev liblzma-dev
  libsdl2-dev libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg libenet-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri xvfb xauth xdotool fonts-dejavu-core
)
missing=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PKGS[@]}" 2>&1 | grep -v '^ii ' || true)
if [ -n "$missing" ]; then
  echo "installing: $(echo "$missing" | awk '{print $NF}' | tr '\n' ' ')"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # --no-install-recommends keeps X core fonts off the machine (see README, headless notes).
  $SUDO apt-get install -y -qq --no-install-recommends "${PKGS[@]}" >/dev/null
fi
