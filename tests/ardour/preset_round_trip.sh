#!/bin/sh
# Ardour 7.3 (Debian's), headless: a preset picked from Ardour's own list
# loads into the VST3 module without freezing Ardour, and the module then
# holds the sound the preset was saved from.
#   preset_round_trip.sh MODULE.vst3/Contents/x86_64-linux/MODULE.so
# Runs under tests/with_xvfb.sh, so that JUCE never reaches another display.
set -eu

. "$(dirname "$0")/ardour_home.sh"

# A frozen load never prints "closed"; the bound only ends a hung run.
status=0
KIV_SESSION_DIR="$WORK/session" timeout 300 ardour7-lua "$(dirname "$0")/preset_round_trip.lua" >"$WORK/run.log" 2>&1 || status=$?
if ! grep -q "^closed" "$WORK/run.log"; then
    grep -v "^\[WARNING\]" "$WORK/run.log" | tail -20
    [ "$status" -eq 124 ] && echo "Ardour froze loading the preset"
    exit 1
fi

PRESETS="$HOME/.vst3/presets/Wembrook/KIV-Q5R"
cmp -s "$PRESETS/first.vstpreset" "$PRESETS/changed.vstpreset" && { echo "the parameter change did not reach the module"; exit 1; }
cmp "$PRESETS/first.vstpreset" "$PRESETS/reloaded.vstpreset" || { echo "the loaded preset is not what the module holds"; exit 1; }
# The start-up sound restored from Ardour's preset keeps its place in the
# preset list (the arrows step on from it): its state names its file again.
grep -aq 'presetpath="[^"]*/default\.kivq5r"' "$PRESETS/reloaded.vstpreset" || { echo "the restored sound lost its preset file"; exit 1; }
echo "ok"
