# The fresh session the checks that drive the real application with xdotool run it in: a new folder
# (`$root`) with its own home and XDG folders, an Xvfb display of its own and no session bus, and the
# helpers they share. Sourced, not run:
#   . "$here/scripts/app_session.sh"; app_session_start extra-folder...; ...; app_session_stop
# `$app` is the application, `$out` the folder screenshots and the application's log go to.
root="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
xvfb_pid=""
app_pid=""

# Makes the session's folders (and `$root/<extra-folder>` for each argument), sets its environment and
# starts its display.
app_session_start() {
  local folder
  mkdir -p "$root"/{home,config,data,cache,state,runtime} "$out"
  for folder in "$@"; do mkdir -p "$root/$folder"; done
  chmod 700 "$root/runtime"
  export DISPLAY="$display" HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
  export XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
  export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
  unset DBUS_SESSION_BUS_ADDRESS
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
}

# Ends what the session started. The caller's cleanup removes `$root` once its own parts are undone.
app_session_stop() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}

fail() { echo "FAIL: $*" >&2; import -window root "$out/failure.png" 2>/dev/null || true; exit 1; }
shot() { sleep 1; import -window root "$out/$1.png"; }
launch() {
  "$app" >>"$out/app.log" 2>&1 &
  app_pid=$!
  sleep 4
  # There is no window manager: give the window the keyboard.
  local window
  window=$(xdotool search --sync --name '^Kavri$' | head -1)
  xdotool windowfocus --sync "$window"
  sleep 1
}
# Waits for a window whose title matches $1 (an alert's title is its heading).
appears() { timeout 10 xdotool search --sync --name "$1" >/dev/null || fail "no window \"$1\""; }
# Whether process $1 ends within ten seconds.
ends() {
  local pid=$1
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.2; done
  return 1
}
# Opens the folder $1 as a workspace through the folder chooser: the path, then Return into it and
# Return to choose it.
open_workspace() {
  xdotool key ctrl+o
  appears 'Choose an existing workspace folder'
  sleep 1
  xdotool type --delay 20 "$1"
  xdotool key Return
  sleep 1
  xdotool key Return
  sleep 3
}
