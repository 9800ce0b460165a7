#!/bin/sh
# Runs the gallery in a real window on a private Xvfb display with a window
# manager (JUCE needs one to map its windows) and checks the captured image.
set -eu
GALLERY="$1"
OUT="$2"

DISPLAY_NUMBER=$(( 120 + $$ % 400 ))
while [ -e "/tmp/.X${DISPLAY_NUMBER}-lock" ]; do DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1)); done

Xvfb ":${DISPLAY_NUMBER}" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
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
    if [ "$tries" -gt 100 ]; then echo "Xvfb did not start"; exit 1; fi
    sleep 0.1
done

evilwm -fn fixed >/dev/null 2>&1 &
WM_PID=$!
sleep 0.5

"$GALLERY" --window "$OUT"
