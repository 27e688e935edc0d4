#!/usr/bin/env bash
# Checks on the real application under Xvfb, driven by keys and clicks (xdotool), that unsaved edits
# survive what a user or the system does to them:
#   1. Return in "The file changed on disk since you opened it." keeps the other program's change
#      (Cancel is the default), and so does Escape;
#   2. SIGTERM with unsaved edits leaves a private recovery copy, and the next run offers it in the
#      preview; restoring makes the text unsaved edits again, nothing written; SIGHUP does the same;
#   3. a pipe or a link to /dev/zero put in the place of the file being edited hangs nothing: the
#      window still answers, folder changes stack no busy workers, Quit and Save refuses to write into
#      it, and SIGTERM still ends the application with the edits in a recovery copy, also when a
#      pipe stands where that copy goes.
# Runs with a fresh home and XDG folders; saves screenshots to the output folder.
#   bash scripts/check-unsaved-edits.sh [output-folder]   (default: build/unsaved-edits-check)
# Needs Xvfb, xdotool and ImageMagick's import. The build's bin/kavri is the application.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
app="$here/build/bin/kavri"
out="$(realpath -m "${1:-$here/build/unsaved-edits-check}")"
root="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root"/{home,config,data,cache,state,runtime,work} "$out"
chmod 700 "$root/runtime"
work="$root/work"
file="$work/notes.txt"
printf 'first line\nsecond line\n' >"$file"
printf 'other\n' >"$work/other.txt"
export DISPLAY="$display" HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

fail() { echo "FAIL: $*" >&2; import -window root "$out/failure.png" || true; exit 1; }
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
# The first file row of the only workspace, in the sidebar of the window at its first-run size.
select_notes() { xdotool mousemove 98 135 click 1; sleep 2; }
ends() {
  local pid=$1
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.2; done
  return 1
}

launch
# Open the workspace through the folder chooser: the path, then Return into it and Return to choose it.
xdotool key ctrl+o
appears 'Choose an existing workspace folder'
sleep 1
xdotool type --delay 20 "$work"
xdotool key Return
sleep 1
xdotool key Return
sleep 3
select_notes
xdotool key ctrl+e
sleep 1
xdotool type --delay 30 'TYPED '
sleep 1

echo "1. Return and Escape in the overwrite question keep the other program's change"
for key in Return Escape; do
  printf 'rewritten by another program (%s)\n' "$key" >"$file"
  sleep 1
  xdotool key ctrl+s
  appears 'changed on disk since you opened it'
  shot "overwrite-question-$key"
  xdotool key "$key"
  sleep 1
  grep -q "rewritten by another program ($key)" "$file" || fail "$key wrote over the other program's change"
done
echo "   ok: the file still holds the other program's text"

echo "2. SIGTERM keeps the unsaved edits in a private copy and asks nothing"
kill -TERM "$app_pid"
ends "$app_pid" || fail "the application did not end on SIGTERM"
copy=$(find "$root/state/kavri/recovery" -name '*.copy' | head -1)
[ -n "$copy" ] || fail "no recovery copy was written"
[ "$(stat -c %a "$root/state/kavri/recovery")" = 700 ] || fail "the copies' folder is not 0700"
[ "$(stat -c %a "$copy")" = 600 ] || fail "the copy is not 0600"
grep -q 'TYPED first line' "$copy" || fail "the copy does not hold the edited text"
grep -q "\"path\":\"$file\"" "$copy" || fail "the copy does not name its file"
grep -q 'TYPED' "$out/app.log" && fail "the edited text reached the log"
grep -q 'rewritten by another program' "$file" || fail "the file was written on SIGTERM"
echo "   ok: $(stat -c '%a %s bytes' "$copy")"

echo "   the next run offers the edits; restoring makes them unsaved edits again"
launch
select_notes
shot "recovery-notice"
# "Restore unsaved edits from <time>", the first button of the notice above the text.
xdotool mousemove 1380 75 click 1
shot "recovery-restored"
[ -z "$(find "$root/state/kavri/recovery" -name '*.copy')" ] || fail "restoring left the copy behind"
grep -q 'rewritten by another program' "$file" || fail "restoring wrote the file"

echo "   SIGHUP does the same"
kill -HUP "$app_pid"
ends "$app_pid" || fail "the application did not end on SIGHUP"
copy=$(find "$root/state/kavri/recovery" -name '*.copy' | head -1)
[ -n "$copy" ] && grep -q 'TYPED first line' "$copy" || fail "no recovery copy after SIGHUP"
app_pid=""

# Processor time (user and system, in clock ticks) the process has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
check_pipe_in_place() {
  local what=$1 slug=$2
  echo "3. $what in the place of the file being edited hangs nothing"
  rm -f "$root/state/kavri/recovery/"*.copy
  printf 'first line\nsecond line\n' >"$file"
  launch
  select_notes
  xdotool key ctrl+e
  sleep 1
  xdotool type --delay 30 'PIPED '
  sleep 1
  rm -f "$file"
  if [ "$slug" = pipe ]; then mkfifo "$file"; else ln -s /dev/zero "$file"; fi
  sleep 2
  # Folder changes, each a look at the file: none may leave a worker behind that keeps a core busy.
  local before after
  before=$(cpu_ticks "$app_pid")
  for i in $(seq 1 12); do touch "$work/change-$i.txt"; sleep 0.3; done
  sleep 3
  after=$(cpu_ticks "$app_pid")
  [ $((after - before)) -lt 300 ] || fail "folder changes kept the processor busy ($((after - before)) ticks)"
  xdotool key ctrl+s
  shot "$slug-save-refused"
  # The window still answers: Quit asks about the unsaved edits; Save is refused and the window stays.
  xdotool key ctrl+q
  appears 'Unsaved changes'
  shot "$slug-quit-question"
  xdotool mousemove "$save_x" "$save_y" click 1
  sleep 2
  kill -0 "$app_pid" 2>/dev/null || fail "Save on quit ended the application with the edits in no file"
  shot "$slug-after-quit-save"
  [ "$slug" != pipe ] || [ -p "$file" ] || fail "the pipe was replaced"
  [ "$slug" = pipe ] || [ "$(readlink "$file")" = /dev/zero ] || fail "the link was replaced"
  # A pipe where the recovery copy goes.
  local copy_name
  copy_name="$root/state/kavri/recovery/$(printf '%s' "$file" | sha256sum | cut -d' ' -f1).copy"
  mkdir -p "$root/state/kavri/recovery"
  mkfifo "$copy_name"
  kill -TERM "$app_pid"
  ends "$app_pid" || fail "the application did not end on SIGTERM with $what in place"
  app_pid=""
  [ -f "$copy_name" ] && grep -q 'PIPED first line' "$copy_name" || fail "no recovery copy of the edits"
  echo "   ok: the window answered, $((after - before)) ticks for 12 folder changes, the copy holds the edits"
  rm -f "$file" "$work"/change-*.txt
}
# Where "Save" of the unsaved-changes question is, in the window at its first-run size.
save_x=791
save_y=463
check_pipe_in_place "a pipe" pipe
check_pipe_in_place "a link to /dev/zero" zero
echo "PASS (screenshots in $out)"
