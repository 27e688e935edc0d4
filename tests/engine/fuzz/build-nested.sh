#!/bin/sh
# Builds a target of a nested build tree with as many jobs as the build that runs this was given:
#   build-nested.sh <cmake> <build tree> <target>
# The level comes from CMAKE_BUILD_PARALLEL_LEVEL when set, else from make's -j in MAKEFLAGS, else from
# the -j on the command line of the ninja that runs this (ninja hands it to its commands no other way).
# Without any of them the nested build takes its tool's default, as the outer build did.
set -eu
cmake=$1
tree=$2
target=$3

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-}
if [ -z "$jobs" ]; then
  for word in ${MAKEFLAGS:-}; do
    case $word in
      -j[0-9]*) jobs=${word#-j} ;;
    esac
  done
fi
if [ -z "$jobs" ]; then
  pid=$$
  while [ -z "$jobs" ] && [ "$pid" -gt 1 ] && [ -r "/proc/$pid/stat" ]; do
    # The fourth field of stat, after the command name in parentheses, is the parent's id.
    stat=$(cat "/proc/$pid/stat")
    set -- ${stat##*) }
    pid=$2
    [ -r "/proc/$pid/cmdline" ] || break
    args=$(tr '\0' '\n' < "/proc/$pid/cmdline")
    case $(printf '%s\n' "$args" | head -n 1) in
      ninja | */ninja) ;;
      make | */make | gmake | */gmake) break ;; # make without -j: its default, one job
      *) continue ;;
    esac
    after_j=
    for arg in $args; do
      if [ -n "$after_j" ]; then
        jobs=$arg
        break
      fi
      case $arg in
        -j) after_j=1 ;;
        -j[0-9]*) jobs=${arg#-j} ;;
      esac
    done
    break
  done
fi

case $jobs in
  '' | *[!0-9]* | 0) exec "$cmake" --build "$tree" --target "$target" ;;
  *) exec "$cmake" --build "$tree" --target "$target" -j "$jobs" ;;
esac
