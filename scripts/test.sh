#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs the whole test
# suite headless. Shares ./build and its configuration with scripts/run.sh, so what the app needed
# is not built twice.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/setup.sh"
# Every source keeps the project's format; `bash scripts/format.sh` applies it.
bash "$here/format.sh" --check
bash "$here/build.sh"
cd "$here/../build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
