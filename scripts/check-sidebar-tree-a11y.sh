#!/usr/bin/env bash
# Runs the sidebar tree probe (a folder of 200,000 files opened in the sidebar, then its tree loaded
# again and again) with an accessibility client on the bus, as a screen reader would be. The client
# (AT-SPI, python3-gi) registers for every kind of event, so the application sends all of them, and
# asks the tree for all of its children (GetChildren) whenever their number changed, at most eight
# times. Prints the probe's figures and how long each GetChildren took the client; fails when the probe
# fails or the client did not get one child per shown row (and one for the hidden header). Runs under
# Xvfb and a private session bus, in a fresh HOME.
#
#   bash scripts/check-sidebar-tree-a11y.sh [build folder] [files] [probe options...]
#
# Needs Xvfb (xvfb-run), dbus-run-session, at-spi2-core and python3-gi with gir1.2-atspi-2.0 (Debian:
# python3-pyatspi brings both); builds nothing (cmake --build build --target sidebar_tree_probe first).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
files="${2:-200000}"
shift 2 || shift $#
. "$here/atspi_check.sh"
atspi_check_begin
cat > "$work/client.py" <<'PY'
import signal, sys, time
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, Gio, GLib

def find_tree(acc, depth):
    if acc is None or depth < 0:
        return None
    try:
        if acc.get_role() == Atspi.Role.TREE and acc.get_name() == 'Workspaces':
            return acc
        for i in range(min(acc.get_child_count(), 200)):
            found = find_tree(acc.get_child_at_index(i), depth - 1)
            if found:
                return found
    except Exception:
        pass
    return None

def stop(*_):
    sys.exit(0)

signal.signal(signal.SIGTERM, stop)
# Registered for every kind, so the application's bridge sends every event it has.
listener = Atspi.EventListener.new(lambda event: None)
for kind in ['object:', 'window:', 'focus:']:
    listener.register(kind)
session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
address = session.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress', None,
                            GLib.VariantType.new('(s)'), 0, -1, None).unpack()[0]
bus = Gio.DBusConnection.new_for_address_sync(
    address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)
tree = None
last = -1
calls = 0
while calls < 8:
    while GLib.MainContext.default().iteration(False):
        pass
    if tree is None:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            tree = find_tree(desktop.get_child_at_index(i), 12)
            if tree:
                break
        if tree is None:
            time.sleep(0.5)
            continue
    try:
        count = tree.get_child_count()
    except Exception:
        tree = None
        continue
    if count == last:
        time.sleep(0.05)
        continue
    last = count
    start = time.monotonic()
    try:
        reply = bus.call_sync(tree.app.bus_name, tree.path, 'org.a11y.atspi.Accessible', 'GetChildren',
                              None, None, 0, 120000, None)
    except GLib.Error:
        # The window made its panes afresh (the sidebar with them): look for the tree again.
        tree = None
        last = -1
        continue
    got = len(reply.unpack()[0])
    sys.stdout.write(f'  a11y GetChildren of the tree: {got} children ({count} counted) in '
                     f'{(time.monotonic() - start) * 1000:.0f} ms\n')
    sys.stdout.flush()
    calls += 1
PY
cat > "$work/inner.sh" <<'SH'
#!/usr/bin/env bash
/usr/bin/python3 "$1" &
client=$!
shift
sleep 2
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
status=$?
kill -TERM "$client" 2>/dev/null
wait "$client" || true
exit $status
SH

home="$work/home"
mkdir -p "$home"
status=0
HOME="$home" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  bash "$work/inner.sh" "$work/client.py" "$build/bin/sidebar_tree_probe" "$files" "$@" \
  >"$work/out.txt" 2>&1 || status=$?
grep -E '^(ms |mib |expanded|tree load|  expand: |  tree load: |  a11y )' "$work/out.txt" || true
fail() { echo "check-sidebar-tree-a11y.sh: FAILED: $1" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "the probe ended with status $status"
rows=$(sed -n 's/^expanded: \([0-9]*\) rows shown.*/\1/p' "$work/out.txt")
[ -n "$rows" ] || fail "the probe did not expand the folder"
grep -q "^  a11y GetChildren of the tree: $((rows + 1)) children" "$work/out.txt" ||
  fail "the client never read one child per shown row ($rows) and the header"
echo "check-sidebar-tree-a11y.sh: passed"
