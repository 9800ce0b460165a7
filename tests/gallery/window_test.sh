#!/bin/sh
# Runs a picture program (gallery, EQ window, browser) in a real window on a
# private 1280 x 800 Xvfb display with a window manager; the program checks
# the captured image:  window_test.sh PROGRAM OUT.png
set -eu
KIV_XVFB_SCREEN=1280x800x24
export KIV_XVFB_SCREEN
exec sh "$(dirname "$0")/../with_xvfb.sh" "$1" --window "$2"
