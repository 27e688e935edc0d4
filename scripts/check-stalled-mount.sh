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
  if mountpoint -q "$mnt" 2>/dev/null; then
    fusermount -u -z "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  fi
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
# folders first: deep, notes.txt, other.txt, slow.txt, stall.txt.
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
  logged "read /stall.txt" || fail "no read of stall.txt is stuck"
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

launch
open_workspace "$mnt"
shot workspace-opened
pipe_in_history
listed_stall
stalled_folder
sigterm_ends
echo "PASS (screenshots in $out)"
