#!/bin/sh
# Installs the peer synthesizer's VST2 module (Debian's amsynth) when it is
# missing, then runs the peer benchmark from the build folder with the given
# arguments, e.g. bench/peers.sh --rounds 9 --seconds 3 (the bench gives both
# plug-ins a private home: ours starts as freshly installed, default preset
# loaded). With --zyn first, the peer is Debian's ZynAddSubFX (VST2) instead,
# playing in the heavy row a patch set up like ours there
# (bench/zyn-heavy.fxb, its state as a JUCE host saves it), e.g.
# bench/peers.sh --zyn --rows heavy --rounds 15
set -eu
cd "$(dirname "$0")/.."

install_peer() { # FILE PACKAGE...
    file=$1
    shift
    if [ ! -f "$file" ]; then
        SUDO=""
        if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
        $SUDO apt-get update
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "$@"
    fi
}

PEER=/usr/lib/vst/amsynth_vst.so
ZYN=""
if [ "${1:-}" = "--zyn" ]; then
    shift
    PEER=/usr/lib/vst/ZynAddSubFX.so
    ZYN=bench/zyn-heavy.fxb
    install_peer "$PEER" zynaddsubfx-vst
else
    install_peer "$PEER" amsynth
fi

BUILD_DIR="${KIV_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target PeerBench
BENCH="$BUILD_DIR/bench/PeerBench_artefacts/Release/PeerBench"
# The rows hold only on the kind of processor they were taken on: name it, and
# the load the machine carried, above them.
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
wide=$(grep -o -m 1 -w 'avx512f' /proc/cpuinfo 2>/dev/null || true)
echo "processor: ${model:-unknown}, $(nproc) cores${wide:+, AVX-512}; load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
# JUCE opens a display (":0.0" when none is set); a private one keeps another
# program's X server from coming and going under the run.
RUN=""
if command -v xvfb-run >/dev/null 2>&1; then RUN="xvfb-run -a"; fi
if [ -n "$ZYN" ]; then
    # ADDsynth, two voices in two-fold unison with stereo spread, a resonant filter with its
    # envelope, chorus, EQ, echo and reverb.
    echo "peer: ZynAddSubFX, heavy row: $ZYN"
    # shellcheck disable=SC2086
    exec $RUN "$BENCH" --peer "$PEER" --peer-state "$ZYN" "$@"
fi
# shellcheck disable=SC2086
exec $RUN "$BENCH" --peer "$PEER" "$@"
