#!/usr/bin/env bash
# Runs one test binary in a sealed environment: fresh HOME and XDG folders (so QSettings, data folders
# and keyrings are the test's own), an optional private session bus, an optional unlocked keyring.
set -u
mode=$1
shift
root=$(mktemp -d "${TMPDIR:-/tmp}/kavri-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
export KAVRI_TEST_ROOT="$root"
unset DBUS_SESSION_BUS_ADDRESS KAVRI_PROJECTS_DIR KAVRI_ENV KAVRI_API_BASE_URL KAVRI_SUPABASE_URL \
      KAVRI_SUPABASE_ANON_KEY KAVRI_AUTH_REDIRECT_URL KAVRI_ACCOUNT_URL ANTHROPIC_API_KEY OPENAI_API_KEY
export LC_ALL=C.UTF-8

case "$mode" in
  plain)
    "$@"
    ;;
  dbus)
    dbus-run-session -- "$@"
    ;;
  keyring)
    dbus-run-session -- sh -c 'printf kavri-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
    ;;
  *)
    echo "run-test.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
