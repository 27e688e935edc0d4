#!/usr/bin/env bash
# Runs a command with the accessibility client (atspi_listener.py) on the session bus: the client
# starts first, and prints what it read once the command has ended. Meant to run inside
# dbus-run-session, so the bus is the check's own.
#   atspi_session.sh [--text TEXT] [--linger-ms MS] command...
# --linger-ms holds a probe open that long after its last figure (KAVRI_PROBE_LINGER_MS), so the client
# walks its tree once more.
here="$(cd "$(dirname "$0")" && pwd)"
listener_args=()
linger=""
while [ $# -gt 0 ]; do
  case "$1" in
  --text) listener_args=("$2"); shift 2 ;;
  --linger-ms) linger="$2"; shift 2 ;;
  *) break ;;
  esac
done
/usr/bin/python3 "$here/atspi_listener.py" "${listener_args[@]}" &
listener=$!
sleep 2
if [ -n "$linger" ]; then
  KAVRI_PROBE_LINGER_MS="$linger" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
else
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
fi
status=$?
kill -TERM "$listener"
wait "$listener"
exit $status
