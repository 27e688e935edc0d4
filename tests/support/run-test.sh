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

# The private bus offers only the services a test puts there itself: the desktop's own session bus
# configuration would also let the bus start any service installed on the machine (a real desktop portal
# taking the name of a test's fake one, an accessibility bus) the moment a test asks for its name.
mkdir -p "$root/dbus-services"
cat > "$root/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=${TMPDIR:-/tmp}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$root/dbus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_connections_per_user">100000</limit>
</busconfig>
EOF

case "$mode" in
  plain)
    "$@"
    ;;
  dbus)
    dbus-run-session --config-file="$root/bus.conf" -- "$@"
    ;;
  keyring)
    dbus-run-session --config-file="$root/bus.conf" -- sh -c 'printf kavri-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
    ;;
  *)
    echo "run-test.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
