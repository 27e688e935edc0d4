#!/usr/bin/env bash
# Checks the whole application on pressing Edit on a 10 MB JSON file of one line, with an accessibility
# client on the bus as a screen reader would be: the file is shown laid out in the preview, Edit is
# clicked 2 s later, and the application must say why the file stays read-only ("Read-only: has a line
# too long to edit"), end normally, and let the client read that sentence from its accessible
# tree. The client (AT-SPI, python3-gi) registers for every kind of event, reads the name and whole text
# of whatever sends one and walks the application's whole tree every second. Prints the longest stall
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
for tool in xvfb-run dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "check-edit-large-file.sh: $tool is missing" >&2; exit 2; }
done
/usr/bin/python3 -c "import gi; gi.require_version('Atspi', '2.0')" 2>/dev/null ||
  { echo "check-edit-large-file.sh: python3-gi with gir1.2-atspi-2.0 is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavri-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat > "$work/listener.py" <<'PY'
import signal, sys, time
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib

wanted = sys.argv[1]
seen = {}  # kind -> [count, most characters read, slowest read in ms]
found = []

def note(kind, chars, ms):
    entry = seen.setdefault(kind, [0, 0, 0.0])
    entry[0] += 1
    entry[1] = max(entry[1], chars)
    entry[2] = max(entry[2], ms)

def read(acc, depth):
    if acc is None:
        return
    start = time.monotonic()
    role = acc.get_role_name()
    name = acc.get_name() or ''
    chars = len(name) + len(acc.get_description() or '')
    text = acc.get_text_iface()
    if text is not None:
        chars = max(chars, len(text.get_text(0, -1) or ''))
    note('read ' + role, chars, (time.monotonic() - start) * 1000)
    if wanted in name and not found:
        found.append(role)
    if depth > 0:
        for i in range(acc.get_child_count()):
            read(acc.get_child_at_index(i), depth - 1)

def on_event(event):
    data = event.any_data
    note(event.type, len(data) if isinstance(data, str) else 0, 0)
    try:
        read(event.source, 3 if event.type.startswith('object:children-changed') else 0)
    except Exception:
        pass

def walk():
    desktop = Atspi.get_desktop(0)
    start = time.monotonic()
    for i in range(desktop.get_child_count()):
        try:
            read(desktop.get_child_at_index(i), 40)
        except Exception:
            pass
    note('whole tree walked', 0, (time.monotonic() - start) * 1000)
    return True

def search(acc, depth):
    # Names only, as a screen reader looks for what a view says.
    if acc is None or found:
        return
    # What the client keeps of a name it read before (the label's, empty until Edit) is read afresh.
    acc.clear_cache()
    name = acc.get_name() or ''
    if wanted in name:
        found.append(acc.get_role_name())
        return
    if depth > 0:
        for i in range(acc.get_child_count()):
            search(acc.get_child_at_index(i), depth - 1)

def look():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            search(desktop.get_child_at_index(i), 40)
        except Exception:
            pass
    return True

def stop(*_):
    for kind, (count, chars, ms) in sorted(seen.items()):
        sys.stdout.write(f'  a11y {kind}: {count}x, at most {chars} characters, slowest {ms:.0f} ms\n')
    if found:
        sys.stdout.write(f'  a11y found "{wanted}" as a {found[0]}\n')
    sys.stdout.flush()
    sys.exit(0)

signal.signal(signal.SIGTERM, stop)
listener = Atspi.EventListener.new(on_event)
for kind in ['object:text-changed', 'object:text-caret-moved', 'object:text-selection-changed',
             'object:state-changed', 'object:children-changed', 'object:property-change',
             'object:visible-data-changed', 'focus:', 'window:activate']:
    listener.register(kind)
GLib.timeout_add(1000, walk)
GLib.timeout_add(700, look)
GLib.timeout_add(200, lambda: True)  # lets the SIGTERM handler run
Atspi.event_main()
PY
cat > "$work/inner.sh" <<'SH'
#!/usr/bin/env bash
/usr/bin/python3 "$1" "$2" &
listener=$!
shift 2
sleep 2
# Holds the application open a few seconds after its last figure, so the client walks its tree once more.
KAVRI_PROBE_LINGER_MS=8000 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
status=$?
kill -TERM "$listener"
wait "$listener"
exit $status
SH

message="Read-only: has a line too long to edit"
home="$work/home"
mkdir -p "$home"
status=0
HOME="$home" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  bash "$work/inner.sh" "$work/listener.py" "$message" "$build/bin/edit_large_file_probe" "$which" \
  >"$work/out.txt" 2>&1 || status=$?
grep -E '^(ms |opens read-only|shown after|  edit: |  a11y )' "$work/out.txt" || true
fail() { echo "check-edit-large-file.sh: FAILED: $1" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "the probe ended with status $status"
grep -q "^opens read-only: $message\$" "$work/out.txt" || fail "Edit did not say why the file stays read-only"
grep -q "^  a11y found \"$message\"" "$work/out.txt" || fail "the accessibility client did not read the reason"
grep -q "^  a11y whole tree walked" "$work/out.txt" || fail "the accessibility client never walked the tree"
echo "check-edit-large-file.sh: passed"
