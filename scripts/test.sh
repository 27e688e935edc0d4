#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs the whole test
# suite headless. Shares ./build with scripts/run.sh, so what the app needed is not built twice.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/setup.sh"
bash "$here/build.sh"
cd "$here/../build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
