#!/usr/bin/env bash
# Installs whatever Debian packages Kavri needs that are not installed yet.
# Safe to run twice; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-websockets-dev qt6-multimedia-dev
  qt6-pdf-dev qt6-svg-dev qt6-image-formats-plugins qtkeychain-qt6-dev nlohmann-json3-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libgl-dev libxkbcommon-dev libxcb1-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  xvfb xauth fonts-dejavu-core dbus gnome-keyring libsecret-tools imagemagick
  clang clang-format
)

missing=()
for p in "${packages[@]}"; do
  # No pipe: under pipefail a reader that stops early (grep -q) gets its writer killed by SIGPIPE,
  # and an installed package would count as missing.
  status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
  if [ "$status" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
