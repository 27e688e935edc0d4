#!/usr/bin/env bash
# Takes the window's review screenshots under Xvfb at 1776x940 (light, dark, the chat pane's states,
# shortcuts panel, new-workspace sheet) with a fresh home folder, so no real settings or workspaces
# are touched.
#   bash scripts/screenshots.sh [output-folder]   (default: build/screenshots)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$here/build/screenshots}")"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/runtime" "$out"
chmod 700 "$root/runtime"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
    XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$here/build/bin/kavri_screenshots" "$out"
