#!/usr/bin/env bash
# Checks the whole application on pressing Edit on a 10 MB JSON file of one line, with an accessibility
# client on the bus as a screen reader would be: the file is shown laid out in the preview, Edit is
# clicked 2 s later, and the application must say why the file stays read-only ("Read-only: has a line
# too long to edit"), end normally, and let the client read that sentence from its accessible
# tree. The client is scripts/atspi_listener.py (AT-SPI, python3-gi). Prints the longest stall
# after Edit and what the client read. Runs under Xvfb and a private session bus, in a fresh HOME.
#
#   bash scripts/check-edit-large-file.sh [build folder] [probe case]   (default case: json_10mb_one_line)
#
# Needs Xvfb (xvfb-run), dbus-run-session, at-spi2-core and python3-gi with gir1.2-atspi-2.0 (Debian:
# python3-pyatspi brings both); builds nothing (ninja -C build edit_large_file_probe first).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
which="${2:-json_10mb_one_line}"
. "$here/atspi_check.sh"
atspi_check_begin

message="Read-only: has a line too long to edit"
home="$work/home"
mkdir -p "$home"
status=0
HOME="$home" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  bash "$here/atspi_session.sh" --text "$message" --linger-ms 8000 "$build/bin/edit_large_file_probe" "$which" \
  >"$work/out.txt" 2>&1 || status=$?
grep -E '^(ms |opens read-only|shown after|  edit: |  a11y )' "$work/out.txt" || true
fail() { echo "check-edit-large-file.sh: FAILED: $1" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "the probe ended with status $status"
grep -q "^opens read-only: $message\$" "$work/out.txt" || fail "Edit did not say why the file stays read-only"
grep -q "^  a11y found \"$message\"" "$work/out.txt" || fail "the accessibility client did not read the reason"
grep -q "^  a11y whole tree walked" "$work/out.txt" || fail "the accessibility client never walked the tree"
echo "check-edit-large-file.sh: passed"
