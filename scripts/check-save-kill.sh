#!/usr/bin/env bash
# Kills the real application with SIGKILL at each system call of a save, and looks at what it left.
# Two saves of a 2,000-line text file whose first line was deleted (Ctrl+E, the line deleted, Ctrl+S):
#   in_place  the file has a second name (a hard link outside the workspace), so it is written in place;
#   atomic    the file has one name, so the save goes through a temporary file renamed over it.
# A first, untouched save of each is traced (strace -y on the worker threads of the disk pool) to list
# the calls that touch the workspace, the link or the recovery folder. Then, for each of them, the
# application is started afresh, the same edit made, and strace's fault injection kills it at that
# call (-e inject=<call>:signal=KILL:when=<n>). What must be found afterwards:
#   - the file holds the old bytes or the new ones (and its second name the same), or
#   - the new text is in a recovery copy, which the next start offers: Restore is clicked there, Ctrl+S
#     pressed and (the file is not what the edits were made on) Overwrite, and the file must then hold
#     the new text;
#   - never a mixture; a temporary file left behind is no more readable than the file, and the next save
#     into the folder removes it.
# Prints one line per call ("kill <call>#<n> on <path>: old|new|restored") and a summary.
# Last, with every fsync of the application held 15 s (strace's delay_enter), SIGTERM with unsaved edits
# must still end it within ten seconds; the time it took is printed as "ms signal_end_stalled_flush".
#   bash scripts/check-save-kill.sh [output-folder] [in_place|atomic|both|signal]   (default: build/save-kill-check, both)
# Needs Xvfb, xdotool, strace and ImageMagick's import; runs as root or with ptrace allowed. The
# build's bin/kavri is the application, or $KAVRI_APP.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
app="${KAVRI_APP:-$here/build/bin/kavri}"
out="$(realpath -m "${1:-$here/build/save-kill-check}")"
which_saves="${2:-both}"
command -v strace >/dev/null || { echo "check-save-kill.sh: needs strace (apt-get install strace)" >&2; exit 2; }
. "$here/scripts/app_session.sh"
tracer=""
cleanup() {
  [ -n "$tracer" ] && kill "$tracer" 2>/dev/null || true
  app_session_stop
  rm -rf "$root"
}
trap cleanup EXIT
app_session_start work
work="$root/work"
file="$work/notes.txt"
link="$root/second-name.txt"
copies="$root/state/kavri/recovery"
for i in $(seq 1 2000); do printf 'Line %04d of the file as it was loaded, with a few words on it.\n' "$i"; done >"$root/old.txt"
tail -n +2 "$root/old.txt" >"$root/new.txt"
: >"$out/app.log"

# The first file row of the only workspace, in the sidebar of the window at its first-run size, and the
# notice's Restore button above the text.
select_notes() { xdotool mousemove 98 135 click 1; sleep 2; }
click_restore() { xdotool mousemove 1380 75 click 1; sleep 3; }
# "Overwrite" in "The file changed on disk since you opened it."
overwrite_x=910
overwrite_y=448
# The worker threads of the disk pool (and any other pooled thread), by their names.
pool_threads() {
  local task
  for task in /proc/"$app_pid"/task/*; do
    case "$(cat "$task/comm" 2>/dev/null)" in
      kavri-disk* | Thread\ \(pooled\)*) basename "$task" ;;
    esac
  done
}
# Puts the old text back (with or without a second name) and removes what earlier runs left.
reset_file() {
  rm -f "$link" "$file" "$work"/.kavri-save.* 2>/dev/null || true
  cp "$root/old.txt" "$file"
  chmod 640 "$file"
  [ "$1" = in_place ] && ln "$file" "$link"
  rm -rf "$copies"
}
# Starts the application on the file and deletes its first line in the editor, unsaved.
start_and_edit() {
  launch
  select_notes
  xdotool key ctrl+e
  sleep 1
  xdotool key ctrl+Home shift+Down Delete
  sleep 1
}
# Attaches strace to the pool's threads with the options given; the log goes to $1.
attach() {
  local log=$1
  shift
  local tids=() tid
  for tid in $(pool_threads); do tids+=(-p "$tid"); done
  [ ${#tids[@]} -gt 0 ] || fail "no pool thread to trace"
  strace -qq -y -o "$log" "$@" "${tids[@]}" 2>>"$out/strace.err" &
  tracer=$!
  sleep 1
}
detach() {
  [ -n "$tracer" ] && kill "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  tracer=""
}
# The calls of a save: traced once without a fault; one line per call that touches the workspace, the
# link or the copies, as "<call> <n> <path>", n counting that call on its thread from the attach.
plan() {
  local kind=$1
  reset_file "$kind"
  start_and_edit
  attach "$root/dry-$kind.log" -e trace=all
  xdotool key ctrl+s
  sleep 6
  detach
  cmp -s "$file" "$root/new.txt" || fail "the untouched $kind save did not write the new text"
  app_session_kill
  awk -v work="$work" -v link="$link" -v copies="$copies" '
    {
      # One thread traced gives no thread number.
      tid = 0; line = $0
      if ($1 ~ /^[0-9]+$/) { tid = $1; sub(/^[0-9]+ +/, "", line) }
      if (line ~ /^(\+\+\+|---)/) next
      name = line; sub(/\(.*/, "", name)
      count[tid, name]++
      if (index(line, work) || index(line, link) || index(line, copies)) {
        # The first path named that is one of ours (not the working folder of AT_FDCWD).
        path = ""; rest = line
        while (path == "" && match(rest, /[<"]\/[^>"]*[>"]/)) {
          candidate = substr(rest, RSTART + 1, RLENGTH - 2)
          if (index(candidate, work) || index(candidate, link) || index(candidate, copies)) path = candidate
          rest = substr(rest, RSTART + RLENGTH)
        }
        print name, count[tid, name], path
      }
    }' "$root/dry-$kind.log"
}
app_session_kill() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
# Whether the file holds the old text or the new one; "mixed" otherwise.
file_state() {
  if cmp -s "$file" "$root/old.txt"; then echo old
  elif cmp -s "$file" "$root/new.txt"; then echo new
  else echo mixed
  fi
}
# A recovery copy holding the whole new text.
copy_holds_new() {
  local copy
  for copy in "$copies"/*.copy; do
    [ -f "$copy" ] || continue
    cmp -s <(tail -n +2 "$copy") "$root/new.txt" && return 0
  done
  return 1
}
# No temporary file more readable than the file.
temporaries_private() {
  local temporary mode file_mode
  file_mode=$((8#$(stat -c %a "$file")))
  for temporary in "$work"/.kavri-save.*; do
    [ -e "$temporary" ] || continue
    mode=$((8#$(stat -c %a "$temporary")))
    [ $((mode & ~file_mode)) -eq 0 ] || return 1
  done
}

kills=0
missed=0
declare -A found=()
run_saves() {
  local kind=$1 name n path state log killed
  plan "$kind" >"$root/plan-$kind.txt"
  echo "$kind: $(wc -l <"$root/plan-$kind.txt") calls of the save touch the files"
  while read -r name n path; do
    reset_file "$kind"
    start_and_edit
    log="$root/kill-$kind-$name-$n.log"
    attach "$log" -e trace=all -e "inject=$name:signal=KILL:when=$n"
    xdotool key ctrl+s
    if ! ends "$app_pid"; then
      detach
      app_session_kill
      missed=$((missed + 1))
      echo "   $name#$n on $path: not reached (the save took another way this time)"
      continue
    fi
    detach
    app_pid=""
    kills=$((kills + 1))
    # The call the kill came at, as strace shows it (its start, before the thread was killed).
    killed=$(grep -E "^([0-9]+ +)?$name\(" "$log" | tail -1 | sed -E 's/^[0-9]+ +//' | cut -c1-110)
    state=$(file_state)
    if [ "$kind" = in_place ] && ! cmp -s "$file" "$link"; then
      fail "$name#$n: the two names of the file differ"
    fi
    temporaries_private || fail "$name#$n: a temporary file is more readable than the file"
    if [ "$state" = mixed ]; then
      copy_holds_new || fail "$name#$n ($killed): the file is a mixture and no recovery copy holds the new text"
      # The next start offers it; restored and saved, the file holds the new text.
      launch
      select_notes
      shot "offer-$kind-$name-$n"
      click_restore
      xdotool key ctrl+s
      # The edits were made on the old bytes, which the file no longer holds: the save asks first.
      appears 'changed on disk since you opened it'
      xdotool mousemove "$overwrite_x" "$overwrite_y" click 1
      sleep 3
      cmp -s "$file" "$root/new.txt" || fail "$name#$n: the restored copy did not save as the new text"
      app_session_kill
      state=restored
    fi
    found[$state]=$((${found[$state]:-0} + 1))
    echo "   kill $name#$n on $path: $state    [$killed]"
  done <"$root/plan-$kind.txt"
  # Whatever temporary files the kills left, the next save into the folder removes.
  reset_file "$kind"
  : >"$work/.kavri-save.leftover"
  start_and_edit
  xdotool key ctrl+s
  sleep 4
  app_session_kill
  cmp -s "$file" "$root/new.txt" || fail "$kind: the last save did not write the new text"
  [ -z "$(ls -A "$work" | grep '^\.kavri-save\.')" ] || fail "$kind: the next save left temporary files: $(ls -A "$work")"
  echo "   the next save into the folder left no temporary file"
}

# SIGTERM with unsaved edits while the disk holds every flush for 15 s: the copy cannot be on the disk in
# time, and the application ends all the same.
signal_with_stalled_flush() {
  reset_file atomic
  start_and_edit
  strace -qq -f -o /dev/null -e trace=fsync,fdatasync -e inject=fsync:delay_enter=15000000 \
    -e inject=fdatasync:delay_enter=15000000 -p "$app_pid" 2>>"$out/strace.err" &
  tracer=$!
  sleep 1
  local start end
  start=$(date +%s%N)
  kill -TERM "$app_pid"
  # Ended: its main thread is gone. A worker still inside the stalled fsync keeps the process's entry
  # until the call returns (as a disk in D state would); nothing in the process can cut that short.
  for _ in $(seq 1 50); do
    case "$(sed -n 's/^State:\s*\(.\).*/\1/p' /proc/"$app_pid"/status 2>/dev/null)" in
      Z | X | "") break ;;
    esac
    sleep 0.2
  done
  end=$(date +%s%N)
  case "$(sed -n 's/^State:\s*\(.\).*/\1/p' /proc/"$app_pid"/status 2>/dev/null)" in
    Z | X | "") ;;
    *) fail "SIGTERM did not end the application while its flushes stalled" ;;
  esac
  [ -n "$tracer" ] && kill -KILL "$tracer" 2>/dev/null || true
  tracer=""
  app_session_kill
  echo "signal_with_stalled_flush: ended after SIGTERM with every fsync held 15 s"
  signal_end_ms=$(((end - start) / 1000000))
}

launch
open_workspace "$work"
# Quit, not killed: the workspace list reaches the settings file.
kill -TERM "$app_pid"
ends "$app_pid" || fail "the first run did not end"
app_pid=""
case "$which_saves" in
  in_place) run_saves in_place ;;
  atomic) run_saves atomic ;;
  signal) ;;
  *) run_saves in_place; run_saves atomic ;;
esac
[ "$which_saves" = signal ] || echo "summary: $kills kills, ${found[old]:-0} old, ${found[new]:-0} new, ${found[restored]:-0} restored from a copy, $missed not reached, 0 mixtures"
signal_with_stalled_flush
echo "PASS (screenshots and logs in $out)"
echo "ms signal_end_stalled_flush $signal_end_ms"
