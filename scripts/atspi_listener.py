#!/usr/bin/env python3
# An accessibility client on the session bus, as a screen reader would be: registers for every kind of
# event, reads the name, description and whole text of whatever sends one, and walks the application's
# whole tree every second. On SIGTERM it prints what it read, per kind of event: how often, the most
# characters read and the slowest read. With a text, it also looks for a view whose name holds it (as
# a screen reader looks for what a view says) and prints the role it was found as.
#   atspi_listener.py [text]
import signal, sys, time
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib

wanted = sys.argv[1] if len(sys.argv) > 1 else None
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
    if wanted and wanted in name and not found:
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
    # What the client keeps of a name it read before (a label's, empty until it changed) is read afresh.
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
if wanted:
    GLib.timeout_add(700, look)
GLib.timeout_add(200, lambda: True)  # lets the SIGTERM handler run
Atspi.event_main()
