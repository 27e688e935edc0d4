# What the checks that run a probe beside the accessibility client (atspi_session.sh) share before
# they start. Sourced, not run:
#   . "$here/atspi_check.sh"; atspi_check_begin [more tools the check needs...]
# Ends the check with status 2, naming what is missing, unless Xvfb, a session bus, python3-gi with
# Atspi and every tool named are there; then makes `$work`, a fresh folder removed when the check ends.
atspi_check_begin() {
  local name tool
  name="$(basename "$0")"
  for tool in xvfb-run dbus-run-session "$@" /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 2; }
  done
  /usr/bin/python3 -c "import gi; gi.require_version('Atspi', '2.0')" 2>/dev/null ||
    { echo "$name: python3-gi with gir1.2-atspi-2.0 is missing" >&2; exit 2; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/kavri-check.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}
