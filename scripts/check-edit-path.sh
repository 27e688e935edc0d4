#!/usr/bin/env bash
# Runs every case of bench/edit_path_check (see its head) on the real application under Xvfb, each in a
# process of its own with a fresh home and XDG folders: Edit on a large JSON file shown laid out, and
# Save, the unsaved-edits question and SIGTERM while a Revert's text goes back in.
#   bash scripts/check-edit-path.sh [build folder] [case ...]
# Builds nothing (ninja -C build edit_path_check first). Needs xvfb-run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(json-edit-at-once json-edit-after-2s revert-save revert-guard revert-sigterm-fill revert-sigterm-read)
check="$build/bin/edit_path_check"
[ -x "$check" ] || { echo "check-edit-path.sh: build edit_path_check first" >&2; exit 2; }
failures=0
for name in "${cases[@]}"; do
  root=$(mktemp -d "${TMPDIR:-/tmp}/kavri-edit-check.XXXXXX")
  mkdir -p "$root"/{home,config,data,cache,state,runtime}
  chmod 700 "$root/runtime"
  echo "== $name"
  if ! env -u DBUS_SESSION_BUS_ADDRESS HOME="$root/home" XDG_CONFIG_HOME="$root/config" \
      XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" \
      XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
      timeout 600 xvfb-run -a -s "-screen 0 1920x1080x24" "$check" "$name" 2>"$root/stderr.log"; then
    failures=$((failures + 1))
    tail -20 "$root/stderr.log" >&2
  fi
  rm -rf "$root"
done
[ "$failures" = 0 ] && echo "PASS" || { echo "FAIL: $failures of ${#cases[@]} cases" >&2; exit 1; }
