#!/bin/sh
# Runs a command on a private Xvfb display (Xvfb picks a free number itself)
# with a window manager, which JUCE needs before it maps a window.
#   tests/editor/run_with_x.sh COMMAND [ARGS...]
set -eu

WORK=$(mktemp -d)
XVFB_PID=""
WM_PID=""
cleanup() {
    if [ -n "$WM_PID" ]; then kill "$WM_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 2200x1400x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!

wait_for() {
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 900 ]; then return 1; fi
        sleep 0.1
    done
}

wait_for grep -q . "$WORK/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK/display")"
wait_for xdpyinfo || { echo "Xvfb is not answering"; exit 1; }

evilwm -fn fixed >/dev/null 2>&1 &
WM_PID=$!
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || { echo "evilwm did not start"; exit 1; }

"$@"
