#!/usr/bin/env bash
# Checks the whole application on hostile content with an accessibility client on the bus, as a screen
# reader would be: a JSON file nested 256 deep shown in the preview, a tool call whose input is a
# megabyte of nested JSON opened in the transcript, a 60 MiB one-word reply delta, 1,000 deltas of 60 K
# characters and a 50 MB paste from the X clipboard (owned by xclip). Each probe runs in a fresh HOME
# under Xvfb and a private session bus, with an AT-SPI listener that registers for every kind of event,
# reads the name, description and whole text of whatever sends one and walks the application's whole
# tree every second. Prints each probe's figures and what the listener read.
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
for tool in xvfb-run dbus-run-session xclip /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "check-long-content.sh: $tool is missing" >&2; exit 2; }
done
/usr/bin/python3 -c "import gi; gi.require_version('Atspi', '2.0')" 2>/dev/null ||
  { echo "check-long-content.sh: python3-gi with gir1.2-atspi-2.0 is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kavri-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat > "$work/listener.py" <<'PY'
import signal, sys, time
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib

seen = {}  # kind -> [count, most characters read, slowest read in ms]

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
    chars = len(acc.get_name() or '') + len(acc.get_description() or '')
    text = acc.get_text_iface()
    if text is not None:
        chars = max(chars, len(text.get_text(0, -1) or ''))
    note('read ' + role, chars, (time.monotonic() - start) * 1000)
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

def stop(*_):
    for kind, (count, chars, ms) in sorted(seen.items()):
        sys.stderr.write(f'  a11y {kind}: {count}x, at most {chars} characters, slowest {ms:.0f} ms\n')
    sys.exit(0)

signal.signal(signal.SIGTERM, stop)
listener = Atspi.EventListener.new(on_event)
for kind in ['object:text-changed', 'object:text-caret-moved', 'object:text-selection-changed',
             'object:state-changed', 'object:children-changed', 'object:property-change',
             'object:visible-data-changed', 'focus:', 'window:activate']:
    listener.register(kind)
GLib.timeout_add(1000, walk)
GLib.timeout_add(200, lambda: True)  # lets the SIGTERM handler run
Atspi.event_main()
PY
cat > "$work/inner.sh" <<'SH'
#!/usr/bin/env bash
/usr/bin/python3 "$1" &
listener=$!
shift
sleep 2
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
status=$?
kill -TERM "$listener"
wait "$listener"
exit $status
SH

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
    bash "$work/inner.sh" "$work/listener.py" "${probe[@]}" 2>&1 |
    grep -E '^(ms |mb |mib |ratio |  turn |  a11y |parameters |shown:|.*done in)' || true
done
