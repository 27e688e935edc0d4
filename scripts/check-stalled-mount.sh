#!/usr/bin/env bash
# Checks on the real application under Xvfb that a workspace on a mount whose reads stall freezes
# nothing and keeps nothing from ending. The workspace is a FUSE folder (scripts/stalled_fs.py) where a
# read of stall.txt never returns, a read of slow.txt takes five seconds, and listing deep/ never returns
# once asked to. One function per case, run in order below:
#   pipe_in_history     a link to a pipe named "*.jsonl" among the saved chats is never opened: the
#                       listing of recent chats does not block on it;
#   listed_stall        the workspace folder shown in the preview lists stall.txt and slow.txt, whose
#                       thumbnails are asked for; showing another file then leaves the window answering
#                       although those reads are still stuck;
#   stalled_folder      a folder whose listing never returns, shown in the preview and scanned again
#                       (Refresh Workspace): the window answers;
#   sigterm_ends        with all those reads stuck, SIGTERM ends the application within two seconds,
#                       status 0.
# Then the application is started twice more, with two saved workspaces: a local folder and the FUSE
# folder.
#   dead_at_start       every stat on the FUSE folder never returns from before the start (its
#                       bookmark's stat among them): the window comes, the FUSE workspace is listed as
#                       not answering, the local workspace's file is shown, and SIGTERM ends it;
#   pool_filled         the FUSE folder answers but none of its reads do: 24 of its files shown one after
#                       another leave their reads stuck, and the local file shown next is read at once;
#                       SIGTERM ends it.
# "Shown" for the local file means the application read its 2 MB (its read count, from /proc, grows by
# as much) within ten seconds of the click.
# "The window answers" means its thread is back waiting for events (poll) within a few seconds of the
# click, read from /proc.
#   bash scripts/check-stalled-mount.sh [output-folder]   (default: build/stalled-mount-check)
# Needs Xvfb, xdotool, ImageMagick's import, a usable /dev/fuse (root, or fusermount) and python3-fusepy,
# which this check installs when it is missing (with apt-get; sudo when not root). Where /dev/fuse cannot
# be used (a container without it), the check says so and skips. The build's bin/kavri is the
# application, or $KAVRI_APP. It takes about a minute and needs root or FUSE in the machine, so CI does not
# run it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
app="${KAVRI_APP:-$here/build/bin/kavri}"
out="$(realpath -m "${1:-$here/build/stalled-mount-check}")"
. "$here/scripts/app_session.sh"
fs_pid=""
mnt="$root/mnt"
control="$root/control"
cleanup() {
  cp "$control/fs.log" "$out/fs.log" 2>/dev/null || true
  app_session_stop
  # No stat of the folder here: it may be the one that never returns.
  rm -f "$control/stall-stat"
  fusermount -u -z "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  [ -n "$fs_pid" ] && kill -KILL "$fs_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
app_session_start projects mnt control
export KAVRI_PROJECTS_DIR="$root/projects"

skip() { echo "SKIP: $*"; exit 0; }

# The FUSE bindings, only where this check runs. Debian's python3 has them; another python3 first on
# PATH (pyenv) may not.
python=/usr/bin/python3
if ! "$python" -c 'import fusepy' 2>/dev/null; then
  echo "installing python3-fusepy"
  sudo_=""
  [ "$(id -u)" = 0 ] || sudo_=sudo
  $sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-fusepy >/dev/null ||
    skip "python3-fusepy could not be installed"
fi
[ -c /dev/fuse ] || skip "/dev/fuse does not exist here (a container without it)"
"$python" "$here/scripts/stalled_fs.py" "$mnt" "$control" >"$out/fs.out" 2>&1 &
fs_pid=$!
for _ in $(seq 1 50); do mountpoint -q "$mnt" && break; kill -0 "$fs_pid" 2>/dev/null || break; sleep 0.2; done
mountpoint -q "$mnt" || skip "a FUSE folder cannot be mounted here: $(tail -1 "$out/fs.out")"
: >"$out/app.log"

# The saved chats of the workspace: one real, and a link to a pipe that nobody ever writes to.
chats="$root/projects/$(printf '%s' "$mnt" | tr / -)/chats"
mkdir -p "$chats"
printf '{"type":"user","message":{"content":"a real chat"}}\n' >"$chats/real.jsonl"
mkfifo "$root/pipe"
ln -s "$root/pipe" "$chats/stuck.jsonl"

# The window's thread is back in its event loop's wait (poll or ppoll) within five seconds: a thread
# that waits for a worker sits in a futex instead, for as long as the worker is stuck.
answers() {
  local syscall
  for _ in $(seq 1 50); do
    syscall=$(cut -d' ' -f1 "/proc/$app_pid/task/$app_pid/syscall" 2>/dev/null || echo gone)
    case "$syscall" in 7 | 271) return 0 ;; gone) return 1 ;; esac
    sleep 0.1
  done
  echo "   the window's thread is in system call $syscall" >&2
  return 1
}
logged() { grep -qx "$1" "$control/fs.log" 2>/dev/null; }
waits_for_log() {
  for _ in $(seq 1 100); do logged "$1" && return 0; sleep 0.1; done
  return 1
}
# The sidebar's rows in the window at its first-run size: the workspace's row, then its entries,
# folders first: deep, notes.txt, other.txt, slow.txt, stall.txt, stuck01.txt, ...
row_y() { echo $((106 + 29 * $1)); }
click_row() { xdotool mousemove 98 "$(row_y "$1")" click 1; }

pipe_in_history() {
  echo "pipe_in_history: a link to a pipe among the saved chats is never opened"
  # Opening a pipe's writing end without waiting succeeds only while a reader has it open, or waits
  # in opening it; then the listing would have been stuck there.
  sleep 2
  if "$python" -c 'import os,sys; os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)' "$root/pipe" 2>/dev/null; then
    fail "the listing of recent chats opened the pipe and waited for it"
  fi
  answers || fail "the window does not answer"
  echo "   ok: nobody opened the pipe"
}

listed_stall() {
  echo "listed_stall: thumbnails stuck in reads hold nothing up when the folder view goes"
  click_row 0
  waits_for_log "read /stall.txt" || fail "nothing read stall.txt (the folder view should have asked for its thumbnail)"
  shot folder-with-stalled-file
  answers || fail "the window does not answer while the folder view is shown"
  click_row 2
  answers || fail "showing another file froze the window (the folder view waited for its thumbnails)"
  shot other-file-shown
  click_row 3
  answers || fail "the window does not answer"
  echo "   ok: the window answered with the reads of stall.txt (and slow.txt) still stuck"
}

# How often a folder was listed so far, and a wait until it is listed once more.
listings() { grep -cx "list $1" "$control/fs.log" 2>/dev/null || true; }
listed_again() {
  local folder=$1 before=$2
  for _ in $(seq 1 100); do [ "$(listings "$folder")" -gt "$before" ] && return 0; sleep 0.1; done
  return 1
}

stalled_folder() {
  echo "stalled_folder: a folder whose listing never returns, shown in the preview and scanned again"
  touch "$control/stall-folders"
  local before
  before=$(listings /deep)
  click_row 1
  listed_again /deep "$before" || fail "the folder was not listed"
  answers || fail "showing the folder froze the window"
  # Refresh Workspace scans the tree again, from the top; it stalls in deep/ as well (in the kernel,
  # behind the listing already stuck there, or in the folder's own listing).
  before=$(listings /)
  xdotool key ctrl+r
  listed_again / "$before" || fail "the workspace was not scanned again"
  sleep 1
  answers || fail "scanning the tree again froze the window"
  click_row 2
  answers || fail "leaving the folder froze the window"
  shot after-stalled-folder
  echo "   ok: the window answered with a listing and a scan stuck in deep/"
}

sigterm_ends() {
  echo "sigterm_ends: SIGTERM ends the application within two seconds with reads stuck"
  logged "${1:-read /stall.txt}" || fail "no call on the FUSE folder is stuck (${1:-read /stall.txt})"
  local start end status=0
  start=$(date +%s%N)
  kill -TERM "$app_pid"
  for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
  end=$(date +%s%N)
  kill -0 "$app_pid" 2>/dev/null && fail "the application was still running 5 s after SIGTERM"
  wait "$app_pid" || status=$?
  app_pid=""
  local ms=$(((end - start) / 1000000))
  [ "$status" = 0 ] || fail "the application ended with status $status"
  [ "$ms" -le 2000 ] || fail "the application took $ms ms to end"
  echo "   ok: ended after $ms ms, status 0"
}

# The application read at least $2 bytes more than $1 within ten seconds.
read_grows() {
  local before=$1 wanted=$2 now
  for _ in $(seq 1 100); do
    now=$(sed -n 's/^rchar: //p' "/proc/$app_pid/io" 2>/dev/null || echo 0)
    [ "$((now - before))" -ge "$wanted" ] && return 0
    sleep 0.1
  done
  return 1
}
read_so_far() { sed -n 's/^rchar: //p' "/proc/$app_pid/io"; }

# The saved workspaces, as the next start finds them: the local folder, then the FUSE folder (its
# bookmark's device and inode are never compared where it does not answer).
save_workspaces() {
  "$python" - "$root/config/Kavri/Kavri.conf" "$@" <<'PY'
import base64, json, os, sys
conf, folders = sys.argv[1], sys.argv[2:]
records = [{"id": f, "bookmarkData": base64.b64encode(json.dumps(
    {"path": f, "device": "0", "inode": "0"}, separators=(",", ":")).encode()).decode()} for f in folders]
value = json.dumps(records, separators=(",", ":")).replace("\\", "\\\\").replace('"', '\\"')
lines = open(conf).read().splitlines() if os.path.exists(conf) else []
lines = [l for l in lines if not l.startswith("workspaces.v1=")]
if "[General]" not in lines:
    lines = ["[General]"] + lines
lines.insert(lines.index("[General]") + 1, 'workspaces.v1="%s"' % value)
os.makedirs(os.path.dirname(conf), exist_ok=True)
open(conf, "w").write("\n".join(lines) + "\n")
PY
}

# Starts the application again; its window must come within twenty seconds.
relaunch() {
  "$app" >>"$out/app.log" 2>&1 &
  app_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name '^Kavri$' | head -1) || fail "no window within 20 s of the start"
  xdotool windowfocus --sync "$window"
  sleep 2
}

# Rows with the local workspace first: its root, local.txt; then the FUSE workspace's root and its
# entries (deep, notes.txt, other.txt, slow.txt, stall.txt, stuck01.txt, ...).
dead_at_start() {
  echo "dead_at_start: a saved workspace whose every stat never returns, beside a local one"
  touch "$control/stall-stat"
  relaunch
  answers || fail "the window does not answer"
  waits_for_log "stat /" || fail "nothing asked the FUSE folder for its stat"
  shot dead-at-start
  local before
  before=$(read_so_far)
  click_row 1
  read_grows "$before" 2000000 || fail "the local file was not read"
  answers || fail "the window does not answer with the local file shown"
  click_row 2
  answers || fail "showing the workspace that does not answer froze the window"
  shot not-answering-shown
  echo "   ok: the window came, the local file was shown, the stalled one is listed as not answering"
  sigterm_ends "stat /"
}

pool_filled() {
  echo "pool_filled: 24 files whose reads never return shown one after another, then a local file"
  rm -f "$control/stall-stat"
  relaunch
  answers || fail "the window does not answer"
  click_row 8
  # The keys move the focus down the tree; Return shows the focused file.
  for _ in $(seq 1 23); do
    xdotool key Down Return
    sleep 0.3
  done
  local stuck
  for _ in $(seq 1 100); do
    stuck=$(grep -c '^read /stuck' "$control/fs.log" 2>/dev/null || true)
    [ "${stuck:-0}" -ge 16 ] && break
    sleep 0.1
  done
  [ "${stuck:-0}" -ge 16 ] || fail "only ${stuck:-0} reads of the stuck files were made"
  shot pool-filled
  local before
  before=$(read_so_far)
  # The tree has scrolled down with the focus: back to its top, and down to local.txt.
  xdotool key Home Down Return
  read_grows "$before" 2000000 || fail "the local file was not read with $stuck reads stuck on the FUSE folder"
  answers || fail "the window does not answer"
  shot local-after-stuck
  echo "   ok: $stuck reads stuck on the FUSE folder, the local file read at once"
  sigterm_ends "read /stuck01.txt"
}

# KAVRI_CHECK_CASES="dead_at_start pool_filled" runs only those (the first run is "first").
cases=" ${KAVRI_CHECK_CASES:-first dead_at_start pool_filled} "
if [[ $cases == *" first "* ]]; then
  launch
  open_workspace "$mnt"
  shot workspace-opened
  pipe_in_history
  listed_stall
  stalled_folder
  sigterm_ends
fi

local_ws="$root/local"
mkdir -p "$local_ws"
head -c 1500000 /dev/urandom | base64 >"$local_ws/local.txt"
rm -f "$control/stall-folders"
save_workspaces "$local_ws" "$mnt"
[[ $cases == *" dead_at_start "* ]] && dead_at_start
[[ $cases == *" pool_filled "* ]] && pool_filled
echo "PASS (screenshots in $out)"
