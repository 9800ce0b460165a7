#!/bin/sh
# Installs the peer synthesizer's VST2 module (Debian's amsynth) when it is
# missing, then runs the peer benchmark from the build folder with the given
# arguments, e.g. bench/peers.sh --rounds 9 --seconds 3
set -eu
cd "$(dirname "$0")/.."

if [ ! -f /usr/lib/vst/amsynth_vst.so ]; then
    SUDO=""
    if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends amsynth
fi

BUILD_DIR="${KIV_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --target PeerBench
exec "$BUILD_DIR/bench/PeerBench_artefacts/Release/PeerBench" --peer /usr/lib/vst/amsynth_vst.so "$@"
