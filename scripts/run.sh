#!/usr/bin/env bash
# Installs what is missing, builds the app and its stand-in engine (not the tests) with warnings as
# errors, as scripts/test.sh does, and launches Kavri.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/setup.sh"
bash "$here/build.sh" kavri kavri-sidecar
exec "$here/../build/bin/kavri" "$@"
