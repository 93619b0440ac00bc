#!/bin/sh
# Runs a GoogleTest program of desktop cases; the cases that fail are run
# once more on their own, and their second run decides.  The cases drive
# real X clients (xterm, xsel, a window manager) whose timing a loaded
# machine stretches now and then; a case that fails twice is a failure.
#   retry_failed.sh PROGRAM [ARGS...]
prog=$1
shift
out=$(mktemp "${TMPDIR:-/tmp}/nrdic-retry.XXXXXX")
"$prog" "$@" >"$out" 2>&1
status=$?
cat "$out"
failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_./]*\) (.*/\1/p' "$out" | tr '\n' ':')
rm -f "$out"
[ $status -eq 0 ] && exit 0
[ -n "$failed" ] || exit $status
echo "retry_failed.sh: running the failed cases once more: $failed"
exec "$prog" "$@" --gtest_filter="$failed"
