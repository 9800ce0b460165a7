#!/bin/sh
# Runs the gallery in a real window on a private Xvfb display with a window
# manager and checks the captured image: window_test.sh GALLERY OUT.png
set -eu
exec sh "$(dirname "$0")/../with_xvfb.sh" "$1" --window "$2"
