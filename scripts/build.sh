#!/usr/bin/env bash
# Configures and builds Kavri into ./build (Ninja, RelWithDebInfo).
#   bash scripts/build.sh [target...]   (no target: everything, the tests and benchmarks included)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
