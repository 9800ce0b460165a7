#!/bin/sh
# Ardour 7.3 (Debian's), headless: the VST3 module's programs are entries of
# the preset list (every preset file under the preset folder in natural path
# order): program n picked from Ardour's list of them loads entry n, and so
# does a MIDI program change written into the module's MIDI track.
#   program_change.sh MODULE.vst3/Contents/x86_64-linux/MODULE.so
# Runs under tests/with_xvfb.sh, so that JUCE never reaches another display.
set -eu

. "$(dirname "$0")/ardour_home.sh"

# The scan made the module install its factory bank under the home. The list
# in natural order: digit runs compared by value, the rest as it is.
PROGRAMS=$(find "$HOME" -name '*.kivq5r' -type f | python3 -c '
import os, re, sys
paths = sorted(sys.stdin.read().split("\n")[:-1],
               key=lambda p: [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", p)])
names = [os.path.splitext(os.path.basename(p))[0] for p in paths]
assert len(names) > 5, "no preset list"
print(";".join("%d=%s" % (n, names[n]) for n in (3, 1, 5, 0)))')

status=0
KIV_PROGRAMS="$PROGRAMS" KIV_SESSION_DIR="$WORK/session" timeout 300 ardour7-lua "$(dirname "$0")/program_change.lua" >"$WORK/run.log" 2>&1 || status=$?
if ! grep -q "^closed" "$WORK/run.log"; then
    grep -v "^\[WARNING\]" "$WORK/run.log" | tail -20
    [ "$status" -eq 124 ] && echo "a program did not load ($PROGRAMS)"
    exit 1
fi
grep "^program" "$WORK/run.log"
echo "ok"
