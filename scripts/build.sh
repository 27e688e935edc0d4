#!/usr/bin/env bash
# Configures and builds Kavri into ./build (Ninja, RelWithDebInfo, every compiler warning an error).
#   bash scripts/build.sh [target...]   (no target: everything, the tests and benchmarks included)
# scripts/run.sh and scripts/test.sh both build through here: one configuration, so neither undoes
# what the other compiled.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRI_WERROR=ON >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
