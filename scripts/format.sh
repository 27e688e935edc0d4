#!/usr/bin/env bash
# Formats every C++ source with the project's .clang-format (Debian 12's clang-format);
# with --check, changes nothing and fails on the first file that drifts.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find src tests bench \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
