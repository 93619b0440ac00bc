#!/bin/sh
# Runs a desktop test program on a private X server: starts Xvfb (1024x768,
# 24 bits) on a free display and openbox on it, runs the program with
# DISPLAY set, and stops both again whatever the outcome.
#   run_desktop_tests.sh SHOT_DIR PROGRAM [ARGS...]
set -u
shots=$1
shift
mkdir -p "$shots"
NRDIC_SHOT_DIR=$(cd "$shots" && pwd)
export NRDIC_SHOT_DIR
work=$(mktemp -d "${TMPDIR:-/tmp}/nrdic-desktop.XXXXXX")
xpid=
wmpid=
cleanup() {
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    [ -n "$wmpid" ] && wait "$wmpid" 2>/dev/null
    [ -n "$xpid" ] && wait "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    if [ $i -gt 200 ] || ! kill -0 "$xpid" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# A window manager, so that focus and stacking behave as on a desktop; the
# test program waits until it has taken over the screen.
HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
wmpid=$!

"$@"
status=$?
if [ $status -ne 0 ]; then
    echo "openbox log:" >&2
    cat "$work/openbox.log" >&2
fi
exit $status
