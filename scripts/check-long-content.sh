#!/usr/bin/env bash
# Checks the whole application on hostile content with an accessibility client on the bus, as a screen
# reader would be: a JSON file nested 256 deep shown in the preview, a tool call whose input is a
# megabyte of nested JSON opened in the transcript, a 60 MiB one-word reply delta, 1,000 deltas of 60 K
# characters and a 50 MB paste from the X clipboard (owned by xclip). Each probe runs in a fresh HOME
# under Xvfb and a private session bus, with an AT-SPI listener (scripts/atspi_listener.py) that registers
# for every kind of event, reads the name, description and whole text of whatever sends one and walks the
# application's whole tree every second. Prints each probe's figures and what the listener read.
#
#   bash scripts/check-long-content.sh [build folder] [probe case ...]
#
# Needs Xvfb (xvfb-run), dbus-run-session, at-spi2-core, python3-gi with gir1.2-atspi-2.0, and xclip;
# builds nothing (ninja -C build json_preview_probe long_content_probe kavri-sidecar first).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(json-nested-1024 tool-nested-1m delta-60m deltas-1000x60k xpaste-50m)
. "$here/atspi_check.sh"
atspi_check_begin xclip

for which in "${cases[@]}"; do
  echo "== $which"
  home="$work/home-$which"
  mkdir -p "$home"
  if [[ $which == json-nested-* ]]; then
    probe=("$build/bin/json_preview_probe" nested "${which#json-nested-}")
  else
    probe=("$build/bin/long_content_probe" "$which")
  fi
  HOME="$home" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    bash "$here/atspi_session.sh" "${probe[@]}" 2>&1 |
    grep -E '^(ms |mb |mib |ratio |  turn |  a11y |parameters |shown:|.*done in)' || true
done
