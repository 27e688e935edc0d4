#!/usr/bin/env bash
# Checks on the real application under Xvfb, driven by keys and clicks (xdotool), that unsaved edits
# survive what a user or the system does to them. One function per case, run in order below:
#   overwrite_question  Return in "The file changed on disk since you opened it." keeps the other
#                       program's change (Cancel is the default), and so does Escape;
#   revert_then_done    (1a) in a long Markdown file: edit, type, Revert, then Done and Edit at once: nothing
#                       takes the thrown-away text for the file's; a later key and Ctrl+S write only that key;
#   revert_then_type    (1b) in a long text file: edit, type, Revert, type at once: the key is refused while
#                       the file's text comes back, and Ctrl+S writes nothing;
#   save_during_paste   (2) paste a long text and press Ctrl+S at once: the save waits for the last slice
#                       and writes all of it;
#   sigterm_keeps_copy  SIGTERM with unsaved edits leaves a private recovery copy, and the next run offers
#                       it in the preview; restoring makes the text unsaved edits again, nothing written;
#                       SIGHUP does the same;
#   full_state_folder   (4a, 4b) with the state folder full (a small tmpfs; needs root), SIGTERM writes no
#                       copy that is not whole, logs why, asks instead and ends nothing; a second SIGTERM
#                       while that question is shown ends nothing either; once there is room again, the
#                       next one keeps the edits in a whole copy and the application ends with status 0;
#   sigint_beside_other_run  (4c, 4d) SIGINT (Ctrl+C) keeps the edits as SIGTERM does, in a copy of its
#                       own run beside the earlier run's; the next run offers the newest and restoring it
#                       removes that one only;
#   check_pipe_in_place (3) a pipe or a link to /dev/zero put in the place of the file being edited hangs
#                       nothing: the window still answers, folder changes stack no busy workers, Quit and
#                       Save refuses to write into it, and SIGTERM still ends the application with the
#                       edits in a recovery copy, also when a pipe stands where an old copy's name was.
# Runs with a fresh home and XDG folders; saves screenshots to the output folder.
#   bash scripts/check-unsaved-edits.sh [output-folder] [light|dark]   (default: build/unsaved-edits-check)
# Needs Xvfb, xdotool, xclip and ImageMagick's import. The build's bin/kavri is the application, or
# $KAVRI_APP.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
app="${KAVRI_APP:-$here/build/bin/kavri}"
out="$(realpath -m "${1:-$here/build/unsaved-edits-check}")"
appearance="${2:-light}"
. "$here/scripts/app_session.sh"
mounted=""
cleanup() {
  app_session_stop
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
app_session_start work
work="$root/work"
file="$work/notes.txt"
printf 'first line\nsecond line\n' >"$file"
printf 'other\n' >"$work/other.txt"
# Long files, so that a re-read takes a few seconds: a Markdown file and a plain one.
long_md="$work/zz-long.md"
long_txt="$work/zz-long.txt"
for i in $(seq 1 160000); do printf 'Line %d of a long file, with a few words on it.\n' "$i"; done >"$long_txt"
{ printf '# A long file\n\n'; cat "$long_txt"; } >"$long_md"
cp "$long_md" "$root/long.md.orig"
cp "$long_txt" "$root/long.txt.orig"
mkdir -p "$root/config/Kavri"
printf '[General]\nappearance.preference=%s\n' "$appearance" >"$root/config/Kavri/Kavri.conf"
# There is no window manager to give the keyboard back to the window when a dialog closes: the window's
# own shortcuts (Ctrl+S is the "Save File" action's) work only in the active window.
focus_main() {
  local window
  window=$(xdotool search --name '^Kavri$' | head -1)
  xdotool windowfocus --sync "$window"
  sleep 0.5
}
# The first file row of the only workspace, in the sidebar of the window at its first-run size.
select_notes() { xdotool mousemove 98 135 click 1; sleep 2; }

# The sidebar's file rows, in name order: notes.txt, other.txt, zz-long.md, zz-long.txt.
select_row() { xdotool mousemove 98 $((135 + 29 * $1)) click 1; sleep 3; }
# The header's "Revert" button while editing.
click_revert() { xdotool mousemove 1675 40 click 1; }

overwrite_question() {
  select_notes
  xdotool key ctrl+e
  sleep 1
  xdotool type --delay 30 'TYPED '
  sleep 1
  echo "overwrite_question: Return and Escape in the overwrite question keep the other program's change"
  for key in Return Escape; do
    printf 'rewritten by another program (%s)\n' "$key" >"$file"
    sleep 1
    xdotool key ctrl+s
    appears 'changed on disk since you opened it'
    shot "overwrite-question-$key"
    xdotool key "$key"
    sleep 1
    focus_main
    grep -q "rewritten by another program ($key)" "$file" || fail "$key wrote over the other program's change"
  done
  echo "   ok: the file still holds the other program's text"
}

revert_then_done() {
  echo "revert_then_done (1a): Revert, then Done and Edit at once, never save the thrown-away text"
  select_row 2
  # A long file fills the editor in slices for a few seconds on a busy machine.
  sleep 12
  xdotool key ctrl+e
  sleep 2
  xdotool type --delay 30 'ZZZ'
  sleep 0.5
  click_revert
  xdotool key ctrl+e
  import -window root "$out/reverting-$appearance.png"
  xdotool key ctrl+e
  sleep 8
  # Back to the file's text: leave edit mode and come back, one key, Ctrl+S.
  xdotool key ctrl+e
  sleep 2
  xdotool key ctrl+e
  sleep 3
  xdotool type --delay 30 'Q'
  xdotool key ctrl+s
  sleep 4
  grep -q 'ZZZ' "$long_md" && fail "the thrown-away text was written"
  [ "$(head -c 1 "$long_md")" = Q ] || fail "the key typed after the revert was not saved"
  cmp -s <(tail -c +2 "$long_md") "$root/long.md.orig" || fail "the file is not its text with the one key"
  echo "   ok: the file holds its own text and the one key typed afterwards"
  xdotool key ctrl+e
  sleep 1
}

revert_then_type() {
  echo "revert_then_type (1b): a key typed while the revert reads the file is refused, the revert kept"
  select_row 3
  sleep 12
  xdotool key ctrl+e
  sleep 2
  xdotool type --delay 30 'R'
  [ "$(head -c 1 "$long_txt")" = L ] || fail "typing reached the file unsaved"
  click_revert
  xdotool type --delay 10 'W'
  import -window root "$out/reverting-text-$appearance.png"
  sleep 8
  xdotool key ctrl+s
  sleep 3
  cmp -s "$long_txt" "$root/long.txt.orig" || fail "the file changed: the revert was lost"
  echo "   ok: the file is as it was"
  xdotool key ctrl+e
  sleep 1
}

save_during_paste() {
  echo "save_during_paste (2): Ctrl+S during a long paste writes all of it"
  printf 'small\n' >"$work/other.txt"
  select_row 1
  for i in $(seq 1 300000); do printf 'pasted line %d\n' "$i"; done >"$root/pasted.txt"
  xclip -selection clipboard -i <"$root/pasted.txt" &
  sleep 1
  xdotool key ctrl+e
  sleep 1
  xdotool key ctrl+Home ctrl+v ctrl+s
  sleep 0.3
  import -window root "$out/saving-during-paste-$appearance.png"
  local expected
  expected=$(( $(stat -c %s "$root/pasted.txt") + 6 ))
  for _ in $(seq 1 120); do
    [ "$(stat -c %s "$work/other.txt")" = "$expected" ] && break
    sleep 0.5
  done
  cmp -s "$work/other.txt" <(cat "$root/pasted.txt"; printf 'small\n') || fail "the save did not take the whole paste ($(stat -c %s "$work/other.txt") of $expected bytes)"
  echo "   ok: $expected bytes written"
}

sigterm_keeps_copy() {
  select_notes
  echo "sigterm_keeps_copy: SIGTERM keeps the unsaved edits in a private copy and asks nothing"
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
}

# The exit status of the application that was started last, once it has ended, in $status.
status_of() {
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
}

full_state_folder() {
  echo "full_state_folder (4a): A full state folder: no copy that is not whole, the failure logged, the question asked"
  if [ "$(id -u)" = 0 ]; then
    full="$root/full-state"
    mkdir -p "$full"
    mount -t tmpfs -o size=1m,mode=0700 tmpfs "$full"
    mounted="$full"
    mkdir -m 700 -p "$full/kavri/recovery"
    export XDG_STATE_HOME="$full"
    launch
    select_notes
    xdotool key ctrl+e
    sleep 1
    xdotool type --delay 30 'FULL '
    sleep 1
    dd if=/dev/zero of="$full/filler" bs=4k >/dev/null 2>&1 || true
    kill -TERM "$app_pid"
    appears 'Unsaved changes'
    shot "full-state-question"
    kill -0 "$app_pid" 2>/dev/null || fail "SIGTERM ended the application although no whole copy was written"
    [ -z "$(find "$full/kavri/recovery" -type f)" ] || fail "a copy that is not whole was left: $(ls -l "$full/kavri/recovery")"
    grep -q 'cannot keep unsaved edits of notes.txt: No space left on device' "$out/app.log" ||
      fail "the failed copy was not logged"
    grep -q 'FULL' "$out/app.log" && fail "the edited text reached the log"
    echo "   ok: asked, nothing left in the folder, logged"

    echo "full_state_folder (4b): A second SIGTERM while the question is shown ends nothing either"
    kill -TERM "$app_pid"
    sleep 3
    kill -0 "$app_pid" 2>/dev/null || fail "a second SIGTERM ended the application with the edits in no file and no copy"
    xdotool search --name 'Unsaved changes' >/dev/null || fail "the question went away"
    echo "   with room again, the next SIGTERM keeps the edits whole and ends the application"
    rm "$full/filler"
    kill -TERM "$app_pid"
    ends "$app_pid" || fail "the application did not end once the copy could be written"
    status_of
    [ "$status" = 0 ] || fail "the application ended with status $status"
    copy=$(find "$full/kavri/recovery" -name '*.copy' | head -1)
    [ -n "$copy" ] && grep -q 'FULL rewritten by another program' "$copy" || fail "no whole copy of the edits"
    [ -z "$(find "$full/kavri/recovery" -name '*.partial')" ] || fail "a partial copy was left"
    grep -q 'FULL rewritten by another program' "$file" && fail "the file was written on SIGTERM"
    echo "   ok: $(stat -c '%a %s bytes' "$copy"), status 0"
    export XDG_STATE_HOME="$root/state"
    umount "$full"
    mounted=""
  else
    echo "   skipped: mounting a small state folder needs root"
  fi

}

sigint_beside_other_run() {
  echo "sigint_beside_other_run (4c, 4d): SIGINT keeps the edits as SIGTERM does, beside the earlier run's copy"
  launch
  select_notes
  xdotool key ctrl+e
  sleep 1
  xdotool type --delay 30 'INTERRUPTED '
  sleep 1
  kill -INT "$app_pid"
  ends "$app_pid" || fail "the application did not end on SIGINT"
  status_of
  [ "$status" = 0 ] || fail "the application ended with status $status on SIGINT"
  [ "$(find "$root/state/kavri/recovery" -name '*.copy' | wc -l)" = 2 ] || fail "one run's copy replaced the other's"
  grep -l 'INTERRUPTED' "$root/state/kavri/recovery"/*.copy >/dev/null || fail "no copy of the edits after SIGINT"
  echo "   ok: two copies, one per run"
  echo "   the next run offers the newest; restoring it removes that one only"
  launch
  select_notes
  shot "recovery-notice-newest"
  xdotool mousemove 1380 75 click 1
  shot "recovery-newest-restored"
  [ "$(find "$root/state/kavri/recovery" -name '*.copy' | wc -l)" = 1 ] || fail "restoring removed more or less than its copy"
  grep -q 'TYPED first line' "$root/state/kavri/recovery"/*.copy || fail "the older run's copy is gone"
  kill -TERM "$app_pid"
  ends "$app_pid" || fail "the application did not end on SIGTERM"
  app_pid=""
}

# Processor time (user and system, in clock ticks) the process has used so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
check_pipe_in_place() {
  local what=$1 slug=$2
  echo "check_pipe_in_place (3): $what in the place of the file being edited hangs nothing"
  rm -rf "$root/state/kavri/recovery/"*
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
  [ -p "$copy_name" ] || fail "the pipe at the old copy name was replaced"
  local copy
  copy=$(find "$root/state/kavri/recovery" -name '*-*.copy' -type f | head -1)
  [ -n "$copy" ] && grep -q 'PIPED first line' "$copy" || fail "no recovery copy of the edits"
  rm -f "$copy_name"
  echo "   ok: the window answered, $((after - before)) ticks for 12 folder changes, the copy holds the edits"
  rm -f "$file" "$work"/change-*.txt
}
# Where "Save" of the unsaved-changes question is, in the window at its first-run size.
save_x=791
save_y=463
launch
open_workspace "$work"
revert_then_done
revert_then_type
save_during_paste
overwrite_question
sigterm_keeps_copy
full_state_folder
sigint_beside_other_run
check_pipe_in_place "a pipe" pipe
check_pipe_in_place "a link to /dev/zero" zero
echo "PASS (screenshots in $out)"
