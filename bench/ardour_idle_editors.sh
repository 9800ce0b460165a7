#!/bin/sh
# What idle editors cost in a real host: Ardour 7.3's GUI on a private Xvfb
# display, a session of eight MIDI tracks with the VST3 module on each (the
# "None (Dummy)" backend, transport stopped). Prints Ardour's CPU time (user
# and system, /proc) over a stretch, in % of one core, with no editor opened,
# all eight open, all eight closed (Ardour hides the windows) and opened again,
# and the process's threads and resident memory after each step.
#   bench/ardour_idle_editors.sh [--seconds S] [--rounds R] [LABEL=]MODULE.vst3 ...
# MODULE.vst3 is the bundle (build/plugin/kivq5r_artefacts/Release/VST3/KIV-Q5R.vst3);
# with several, each runs in turn in a fresh home (before/after). --rounds
# closes and opens the eight that many times more, for memory growth.
# Needs Debian's ardour, xdotool, Xvfb and evilwm (run-tests.sh installs them).
# The windows are opened as a user does: a double click on the module's name
# in each mixer strip, at places that fit Ardour 7.3's mixer on this screen.
set -eu

if [ -z "${KIV_ARDOUR_IDLE_DISPLAY:-}" ]; then
    # Room for Ardour's window and a grid of eight editor windows.
    KIV_ARDOUR_IDLE_DISPLAY=1 KIV_XVFB_SCREEN=3600x2400x24 \
        exec sh "$(dirname "$0")/../tests/with_xvfb.sh" sh "$0" "$@"
fi

SECONDS_PER_STEP=20
ROUNDS=0
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) SECONDS_PER_STEP=$2; shift 2 ;;
        --rounds) ROUNDS=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { sed -n '2,13p' "$0"; exit 2; }

INSTANCES=8
TOP=$(mktemp -d)
ARDOUR_PID=""
stop_ardour() {
    if [ -n "$ARDOUR_PID" ]; then
        kill "$ARDOUR_PID" 2>/dev/null || true
        # Bounded: a GUI that does not end goes by force.
        tries=0
        while kill -0 "$ARDOUR_PID" 2>/dev/null && [ "$tries" -lt 100 ]; do tries=$((tries + 1)); sleep 0.1; done
        kill -9 "$ARDOUR_PID" 2>/dev/null || true
        wait "$ARDOUR_PID" 2>/dev/null || true
        ARDOUR_PID=""
    fi
}
trap 'stop_ardour; rm -rf "$TOP"' EXIT
trap 'exit 130' INT TERM

# Waits for a condition, up to $1 tenths of a second.
wait_for() {
    limit=$1
    shift
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -le "$limit" ] || return 1
        sleep 0.1
    done
}

ticks() { # PID: user and system time in clock ticks
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# Ardour's CPU in % of one core over SECONDS_PER_STEP, its threads and memory.
measure() { # LABEL
    t0=$(ticks "$ARDOUR_PID")
    w0=$(date +%s%N)
    sleep "$SECONDS_PER_STEP"
    t1=$(ticks "$ARDOUR_PID")
    w1=$(date +%s%N)
    hz=$(getconf CLK_TCK)
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$ARDOUR_PID/status")
    rss=$(awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$ARDOUR_PID/status")
    awk -v l="$LABEL: $1" -v t="$((t1 - t0))" -v w="$((w1 - w0))" -v hz="$hz" -v n="$threads" -v m="$rss" \
        'BEGIN { printf "%-48s %5.1f %% of a core   %3d threads  %5d MB resident\n", l, 100 * t / hz / (w / 1e9), n, m }'
}

visible_editors() {
    xdotool search --onlyvisible --name "KIV-Q5R \(by " 2>/dev/null | wc -l
}
has_editors() { [ "$(visible_editors)" -ge "$1" ]; }
no_editor() { [ "$(visible_editors)" -eq 0 ]; }

MAIN=""
main_window() {
    MAIN=$(xdotool search --onlyvisible --name "^idle - Ardour" 2>/dev/null | head -n 1)
    [ -n "$MAIN" ]
}

# Ardour 7.3's mixer at 1920x1200: the first strip's processor box holds the
# module's name at (445, 186), each next strip 110 pixels to the right.
open_editors() {
    i=0
    while [ "$i" -lt "$INSTANCES" ]; do
        name="kiv$((i + 1)): KIV-Q5R"
        if [ -z "$(xdotool search --onlyvisible --name "^$name" 2>/dev/null)" ]; then
            xdotool mousemove $((445 + i * 110)) 186 click --repeat 2 --delay 80 1
            wait_for 300 xdotool search --onlyvisible --name "^$name" || { echo "the editor of kiv$((i + 1)) did not open"; return 1; }
        fi
        # Each in a cell of a grid clear of the mixer's processor boxes.
        # (A window may flicker while Ardour maps it: a miss moves nothing.)
        w=$(xdotool search --onlyvisible --name "^$name" 2>/dev/null | head -n 1)
        [ -z "$w" ] || xdotool windowmove "$w" $(((i % 3) * 1180 + 20)) $((((i / 3) % 3) * 720 + 290)) 2>/dev/null || true
        i=$((i + 1))
    done
    wait_for 300 has_editors "$INSTANCES"
}

# As a user closes a window: the window manager asks the client to (evilwm's
# Ctrl+Alt+Escape, on the window under the pointer); Ardour hides it.
close_editors() {
    for w in $(xdotool search --onlyvisible --name "KIV-Q5R \(by " 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
        sleep 0.3
        xdotool key ctrl+alt+Escape
        sleep 0.3
    done
    wait_for 300 no_editor
}

run_module() { # LABEL BUNDLE
    LABEL=$1
    BUNDLE=$2
    WORK="$TOP/$LABEL"
    mkdir -p "$WORK"
    export HOME="$WORK/home"
    mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7"
    cp -r "$BUNDLE" "$HOME/.vst3/KIV-Q5R.vst3"
    # Ardour keeps a scan only for a module whose time stamp is the cache's
    # to the second (see tests/ardour/preset_round_trip.sh).
    find "$HOME/.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +

    echo 'print ("ready")' >"$WORK/init.lua"
    timeout 300 ardour7-lua "$WORK/init.lua" >"$WORK/init.log" 2>&1 || { cat "$WORK/init.log"; return 1; }
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/KIV-Q5R.vst3" >"$WORK/scan.log" 2>&1 || true
    grep -q "Found Plugin" "$WORK/scan.log" || { cat "$WORK/scan.log"; echo "Ardour's scanner did not find $BUNDLE"; return 1; }
    KIV_SESSION_DIR="$WORK/session" KIV_INSTANCES=$INSTANCES \
        timeout 300 ardour7-lua "$(dirname "$0")/ardour_idle_session.lua" >"$WORK/session.log" 2>&1 || true
    grep -q "^saved" "$WORK/session.log" || { cat "$WORK/session.log"; return 1; }

    # Past the first-run wizard, straight onto the dummy backend.
    touch "$HOME/.config/ardour7/.a7"
    cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

    # Debian's launcher sets Ardour's paths, then execs the GUI in its place.
    ardour -a -n "$WORK/session/idle.ardour" >"$WORK/gui.log" 2>&1 &
    ARDOUR_PID=$!
    # A session made outside the GUI opens with a note on the engine's device:
    # Return takes it away.
    tries=0
    until main_window; do
        tries=$((tries + 1))
        if [ "$tries" -gt 120 ] || ! kill -0 "$ARDOUR_PID" 2>/dev/null; then
            tail -20 "$WORK/gui.log"; echo "Ardour's window did not show"; return 1
        fi
        xdotool key Return 2>/dev/null || true
        sleep 1
    done
    xdotool windowmove "$MAIN" 0 0 windowsize "$MAIN" 1920 1200
    sleep 1
    xdotool windowactivate --sync "$MAIN" 2>/dev/null || true
    xdotool mousemove 960 600 key alt+m
    sleep 5
    measure "no editor opened"
    open_editors
    sleep 3
    measure "$INSTANCES editors open"
    close_editors
    sleep 3
    measure "$INSTANCES editors closed (hidden by Ardour)"
    open_editors
    sleep 3
    measure "$INSTANCES editors opened again"
    round=0
    while [ "$round" -lt "$ROUNDS" ]; do
        close_editors
        open_editors
        round=$((round + 1))
    done
    if [ "$ROUNDS" -gt 0 ]; then
        sleep 3
        measure "open again after $ROUNDS more closes"
    fi
    close_editors
    sleep 3
    measure "$INSTANCES editors closed again"
    stop_ardour
}

for arg in "$@"; do
    case "$arg" in
        *=*) label=${arg%%=*}; bundle=${arg#*=} ;;
        *) label=$(basename "$(dirname "$arg")"); bundle=$arg ;;
    esac
    bundle=$(cd "$bundle" && pwd)
    run_module "$label" "$bundle"
done
