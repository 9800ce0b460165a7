#!/bin/sh
# Runs a command on a private Xvfb display with a window manager (JUCE needs
# the manager's atoms before it maps a window).
set -eu

DISPLAY_NUMBER=$(( 500 + $$ % 400 ))
while [ -e "/tmp/.X${DISPLAY_NUMBER}-lock" ]; do DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1)); done

Xvfb ":${DISPLAY_NUMBER}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
WM_PID=""
cleanup() {
    if [ -n "$WM_PID" ]; then kill "$WM_PID" 2>/dev/null || true; fi
    kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

export DISPLAY=":${DISPLAY_NUMBER}"
tries=0
until xdpyinfo >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then echo "Xvfb did not start"; exit 1; fi
    sleep 0.1
done

evilwm -fn fixed >/dev/null 2>&1 &
WM_PID=$!
# Wait for the manager itself, not for a fixed time.
tries=0
until xprop -root _NET_SUPPORTED 2>/dev/null | grep -q "_NET_WM"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then echo "window manager did not start"; exit 1; fi
    sleep 0.1
done

"$@"
