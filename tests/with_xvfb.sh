#!/bin/sh
# Runs a command on a private Xvfb display with a window manager (JUCE needs
# the manager's atoms before it maps a window):  with_xvfb.sh COMMAND [ARGS...]
# Xvfb picks a free display itself (-displayfd), so parallel tests never meet.
# KIV_XVFB_SCREEN sets the screen (default 1280x1024x24).
set -eu

WORK=$(mktemp -d)
XVFB_PID=""
WM_PID=""
cleanup() {
    if [ -n "$WM_PID" ]; then kill "$WM_PID" 2>/dev/null || true; wait "$WM_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "${KIV_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!

# Waits for a condition, not for a fixed time (generous for a loaded machine).
wait_for() {
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 600 ]; then return 1; fi
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then return 1; fi
        sleep 0.1
    done
}

wait_for grep -q . "$WORK/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK/display")"
wait_for xdpyinfo || { echo "Xvfb is not answering"; exit 1; }

# The manager is ready once it has announced itself on the root window. One
# that has ended before that (seen once on a loaded machine) is started again.
wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$WM_PID" 2>/dev/null || return 2
    return 1
}
attempt=0
until [ "$attempt" -ge 3 ]; do
    attempt=$((attempt + 1))
    evilwm -fn fixed >"$WORK/wm.log" 2>&1 &
    WM_PID=$!
    tries=0
    state=1
    while [ "$state" -eq 1 ] && [ "$tries" -le 600 ]; do
        state=0
        wm_ready || state=$?
        if [ "$state" -eq 1 ]; then tries=$((tries + 1)); sleep 0.1; fi
    done
    if [ "$state" -eq 0 ]; then break; fi
    if [ "$state" -eq 1 ]; then kill "$WM_PID" 2>/dev/null || true; fi
    wait "$WM_PID" 2>/dev/null || true
    WM_PID=""
    echo "evilwm ended before it was ready (attempt $attempt):"; cat "$WORK/wm.log"
    if [ "$state" -eq 1 ]; then break; fi
done
[ -n "$WM_PID" ] || { echo "evilwm did not start"; exit 1; }

status=0
"$@" || status=$?
exit "$status"
