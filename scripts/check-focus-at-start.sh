#!/usr/bin/env bash
# Checks on the real application under Xvfb that the keyboard starts where the user works. A first run
# opens a folder as a workspace (Ctrl+O, as a user does) and quits, so the second run starts with a
# saved workspace, whose saved chat is on disk beside it. In the second run nothing is pressed: the
# window is given the keyboard as a window manager gives it to a new window, then letters are typed
# (xdotool type). An accessibility client on the session bus (AT-SPI, as a screen reader) then reads
# every control of the window: exactly one says it is focused, and it is the chat's composer holding
# the typed letters. Both appearances, light and dark, are checked.
#
#   bash scripts/check-focus-at-start.sh [output-folder]   (default: build/focus-at-start-check)
#
# Needs Xvfb (xvfb-run), dbus-run-session, at-spi2-core, xdotool, ImageMagick's import and python3-gi
# with gir1.2-atspi-2.0. The build's bin/kavri is the application, or $KAVRI_APP; builds nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="${KAVRI_APP:-$here/../build/bin/kavri}"
out="$(realpath -m "${1:-$here/../build/focus-at-start-check}")"
[ -x "$app" ] || { echo "check-focus-at-start.sh: no application at $app" >&2; exit 2; }
. "$here/atspi_check.sh"
atspi_check_begin xdotool import
mkdir -p "$out"

# Reads the application's tree once: every object that says it is focused, with its role, name and text.
cat > "$work/focused.py" <<'PY'
import sys
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi

def walk(acc, depth, found):
    if acc is None or depth < 0:
        return
    states = acc.get_state_set()
    if states.contains(Atspi.StateType.FOCUSED) and states.contains(Atspi.StateType.SHOWING):
        text = acc.get_text_iface()
        found.append((acc.get_role_name(), acc.get_name() or '',
                      text.get_text(0, -1) if text is not None else ''))
    for i in range(acc.get_child_count()):
        walk(acc.get_child_at_index(i), depth - 1, found)

desktop = Atspi.get_desktop(0)
found = []
for i in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(i)
    if application is not None and (application.get_name() or '').lower().startswith('kavri'):
        walk(application, 60, found)
for role, name, text in found:
    print(f'focused: {role} "{name}" text "{text}"')
PY

# One run of the application inside the check's own display and session bus.
cat > "$work/inner.sh" <<'SH'
#!/usr/bin/env bash
set -uo pipefail
app="$1"; work="$2"; out="$3"; appearance="$4"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8
project="$work/project"
# Qt joins the accessibility bus only once it is there: started now, before the application, as a
# screen reader running in the session would have it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  { echo "FAIL ($appearance): no accessibility bus" >&2; exit 1; }
app_pid=""
fail() {
  echo "FAIL ($appearance): $*" >&2
  import -window root "$out/failure-$appearance.png" 2>/dev/null || true
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  exit 1
}
ends() {
  for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done
  return 1
}
# Starts the application and gives its window the keyboard, as a window manager would (there is none).
launch() {
  "$app" >>"$out/app-$appearance.log" 2>&1 &
  app_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name '^Kavri$' | head -1) || fail "no window"
  sleep 1
  xdotool windowfocus --sync "$window"
  sleep 3
}

# The first run: the folder becomes a saved workspace.
launch
xdotool key ctrl+o
timeout 10 xdotool search --sync --name 'Choose an existing workspace folder' >/dev/null || fail "no folder chooser"
sleep 1
xdotool type --delay 20 "$project"
xdotool key Return
sleep 1
xdotool key Return
sleep 3
grep -q 'workspaces.v1' "$XDG_CONFIG_HOME/Kavri/Kavri.conf" 2>/dev/null || fail "the workspace was not saved"
xdotool key ctrl+q
ends "$app_pid" || fail "the first run did not quit"
app_pid=""

# The second run: nothing pressed, then letters typed.
launch
xdotool type --delay 30 "typed at start"
sleep 2
import -window root "$out/typed-$appearance.png"
/usr/bin/python3 -W ignore "$work/focused.py" >"$out/focused-$appearance.txt" 2>&1
cat "$out/focused-$appearance.txt"
kill -TERM "$app_pid" 2>/dev/null
ends "$app_pid" || kill -KILL "$app_pid" 2>/dev/null
count=$(grep -c '^focused: ' "$out/focused-$appearance.txt" || true)
[ "$count" -eq 1 ] || fail "$count controls say they are focused"
grep -q '^focused: .* text "typed at start"$' "$out/focused-$appearance.txt" ||
  fail "the focused control does not hold the typed letters"
echo "passed ($appearance): one focused control, holding the letters typed at start"
SH

status=0
for appearance in light dark; do
  rm -rf "$work"/{home,config,data,cache,state,runtime,projects,project}
  mkdir -p "$work"/{home,config/Kavri,data,cache,state,runtime} "$work/project/src"
  chmod 700 "$work/runtime"
  printf 'notes\n' >"$work/project/notes.txt"
  printf 'int main() {}\n' >"$work/project/src/main.cpp"
  printf '[General]\nappearance.preference=%s\n' "$appearance" >"$work/config/Kavri/Kavri.conf"
  # The workspace's saved chat, where the engine keeps it.
  chats="$work/projects/$(printf '%s' "$work/project" | tr / -)/chats"
  mkdir -p "$chats"
  printf '{"type":"user","message":{"content":"a saved chat"}}\n' >"$chats/saved.jsonl"
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" KAVRI_PROJECTS_DIR="$work/projects" \
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    bash "$work/inner.sh" "$app" "$work" "$out" "$appearance" || status=1
done
if [ "$status" -ne 0 ]; then
  echo "check-focus-at-start.sh: FAILED (screenshots and logs in $out)" >&2
  exit 1
fi
echo "check-focus-at-start.sh: passed"
