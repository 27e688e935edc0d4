#!/usr/bin/env bash
# Configures and builds Kavri into ./build (Ninja, RelWithDebInfo).
#   bash scripts/build.sh [target...]   (no target: everything, the tests and benchmarks included)
# KAVRI_WERROR=ON in the environment makes every compiler warning an error (kept in the build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
options=()
if [ -n "${KAVRI_WERROR:-}" ]; then
  options+=(-DKAVRI_WERROR="$KAVRI_WERROR")
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
