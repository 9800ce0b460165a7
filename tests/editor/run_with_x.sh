#!/bin/sh
# Runs a command on a private Xvfb display (Xvfb picks a free number itself)
# with a window manager, on a screen large enough for the editor at scale 1.
#   tests/editor/run_with_x.sh COMMAND [ARGS...]
KIV_XVFB_SCREEN="${KIV_XVFB_SCREEN:-2200x1400x24}" exec sh "$(dirname "$0")/../with_xvfb.sh" "$@"
