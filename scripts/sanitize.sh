#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan and runs the
# whole suite there; any report fails the test that made it. Not part of CI: it about doubles its time.
#   bash scripts/sanitize.sh [ctest arguments...]   e.g. -R tst_contentview
# Built with clang++ where it is installed: GCC's AddressSanitizer missed reads of stack objects whose
# scope had ended, which clang's reports. KAVRI_SANITIZE_CXX names another compiler (g++ for GCC's).
# CMAKE_BUILD_PARALLEL_LEVEL (or KAVRI_JOBS) sets the build's and the suite's parallelism (default:
# every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${KAVRI_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
cxx="${KAVRI_SANITIZE_CXX:-}"
if [ -z "$cxx" ]; then
  if command -v clang++ >/dev/null 2>&1; then
    cxx=clang++
  else
    cxx=g++
  fi
fi
cxx="$(command -v "$cxx")"
# A tree configured with another compiler cannot switch in place: start it afresh.
if [ -f build-asan/CMakeCache.txt ] &&
  ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" build-asan/CMakeCache.txt; then
  rm -rf build-asan/CMakeCache.txt build-asan/CMakeFiles
fi
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Warnings are the ordinary build's business; the sanitizers' instrumentation makes the compilers' flow
# analysis report a few that the plain build does not, so they do not fail this build.
# -O1: quicker to build than the usual -O2, with stacks that still read well.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRI_WERROR=OFF \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DKAVRI_BUILD_BENCH=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan --parallel "$jobs"

# halt_on_error/abort_on_error: the first report ends the test with a failure instead of being lost in
# its output. detect_leaks=0: Qt's plugin loader, fontconfig and the GL/X libraries keep allocations
# for the life of the process on purpose, and LeakSanitizer reports them at exit in every GUI test,
# which would bury the use-after-free and overflow reports this run is for.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Every test fails on a delivery that holds the window's thread past a bound (tests/support/TurnWatch.h):
# the sanitizers make the code a few times slower, so the bound is that much longer.
export KAVRI_TURN_BOUND_MS="${KAVRI_TURN_BOUND_MS:-10000}"
cd build-asan
ctest --output-on-failure --parallel "$jobs" --timeout 900 "$@"
