#!/usr/bin/env bash
# Runs the code editor's test suites (the editor and its syntax highlighter by default) under
# valgrind's memcheck, where any read or write of memory not (or no longer) allocated fails the suite.
# The sanitizers of scripts/sanitize.sh instrument only this project's code: a freed object written
# through inside Qt (a cursor left registered with a document after it was freed, say) goes unseen
# there, and memcheck sees it. Slow (a few minutes); not part of CI.
#   bash scripts/valgrind.sh [suite...] [-- test arguments...]
#   e.g. bash scripts/valgrind.sh tst_codesyntaxhighlighter -- screenColouredWhileTheTextIsCleared_leavesTheDocumentSound
# Builds the suites in ./build (scripts/build.sh) first. Prints each suite's memcheck summary and exits
# non-zero when any suite failed or memcheck reported an error.
set -euo pipefail
cd "$(dirname "$0")/.."
suites=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  suites+=("$1")
  shift
done
[ $# -gt 0 ] && shift
if [ ${#suites[@]} -eq 0 ]; then
  suites=(tst_codesyntaxhighlighter tst_codetexteditor)
fi
command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is not installed" >&2; exit 2; }
bash scripts/build.sh "${suites[@]}"

# Qt's regular expressions compile to machine code at run time (PCRE2's JIT), which memcheck reads as
# errors of its own; interpreted, they give none.
export QT_ENABLE_REGEXP_JIT=0 QT_QPA_PLATFORM=offscreen
# Memcheck runs the code tens of times slower: the bound on one delivery that every test watches
# (tests/support/TurnWatch.h) is as much longer.
export KAVRI_TURN_BOUND_MS="${KAVRI_TURN_BOUND_MS:-60000}"
# Only faults of addressing are reported: the system's font and GL libraries read bytes they never set
# in ways memcheck cannot tell from a fault, and leaks at exit are the sanitizers' business.
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --undef-value-errors=no --leak-check=no
  --num-callers=30 --read-var-info=no)
failed=()
for suite in "${suites[@]}"; do
  echo "== $suite under memcheck"
  log=$(mktemp "${TMPDIR:-/tmp}/kavri-valgrind.XXXXXX")
  status=0
  bash tests/support/run-test.sh plain "${memcheck[@]}" --log-file="$log" "build/tests/bin/$suite" "$@" ||
    status=$?
  grep -E "Invalid (read|write|free)|ERROR SUMMARY" "$log" | sed 's/^==[0-9]*== //' | sort | uniq -c |
    sed 's/^/  /' || true
  if [ "$status" -ne 0 ]; then
    echo "  $suite: FAILED (exit $status; memcheck log: $log)"
    failed+=("$suite")
  else
    rm -f "$log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "valgrind.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "valgrind.sh: ${#suites[@]} suites clean"
