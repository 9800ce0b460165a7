#!/bin/sh
# Manual check (not part of CI): qtractor's plug-in scanner reads the CLAP
# module and prints one line per plug-in; its flags must include GUI.
#   tools/qtractor_clap_scan.sh [path/to/KIV-Q5R.clap]
# Installs qtractor when it is missing (needs root and Debian's packages).
set -eu

CLAP="${1:-build/plugin/kivq5r_artefacts/Release/CLAP/KIV-Q5R.clap}"
SCAN=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan

if [ ! -x "$SCAN" ]; then
    apt-get install -y qtractor >/dev/null || { apt-get update >/dev/null && apt-get install -y qtractor >/dev/null; }
fi

case "$CLAP" in
    /*) ;;
    *) CLAP="$(pwd)/$CLAP" ;;
esac
[ -f "$CLAP" ] || { echo "no CLAP module at $CLAP" >&2; exit 2; }

# The scanner needs no display; keep it (and the module's JUCE) off any real
# one and away from the user's settings.
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
out=$(echo "CLAP:$CLAP" | env HOME="$HOME_DIR" DISPLAY= QT_QPA_PLATFORM=offscreen "$SCAN" 2>&1) || true
echo "$out"

if echo "$out" | grep -q "GUI"; then
    echo "qtractor scan: the editor is offered (GUI flag present)"
else
    echo "qtractor scan: no GUI flag" >&2
    exit 1
fi
