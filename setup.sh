#!/bin/sh
# Installs everything the build and the tests need on Debian bookworm (run as
# root on a fresh machine, or with sudo), then configures and builds all modules.
# amsynth is the peer synthesizer the benchmarks under bench/ play beside ours;
# Ardour (driven headless by ardour7-lua) is a real host for a VST3 test.
set -eu

cd "$(dirname "$0")"

# Prints how long each step took, so a slow CI run shows where its time went.
phase() { name=$1; shift; start=$(date +%s); "$@"; echo "== $name: $(( $(date +%s) - start )) s"; }

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

phase "packages: update" $SUDO apt-get update
phase "packages: install" env DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
    cmake ninja-build make g++ pkg-config ccache git ca-certificates patch \
    juce-modules-source fst-dev \
    libexpat1-dev \
    libgtest-dev googletest \
    xvfb evilwm x11-utils imagemagick xdotool libxtst-dev \
    fonts-roboto-unhinted \
    clang libclang-rt-14-dev python3 \
    amsynth ardour

# npm fetches one font package at configure time. A machine that already has a
# Node.js of its own (whose package conflicts with Debian's npm) keeps it.
if ! command -v npm >/dev/null 2>&1; then
    phase "packages: npm" env DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends nodejs npm
fi

BUILD_DIR="${KIV_BUILD_DIR:-build}"
# KIV_WERROR=ON (as CI sets it) turns warnings in our own code into errors.
phase configure cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_WERROR="${KIV_WERROR:-OFF}"
phase build cmake --build "$BUILD_DIR" --parallel "$(nproc)"
# Each target named here compiled JUCE's modules: the plug-in's shared code and
# the library that the test, harness and bench programs share.
echo "== JUCE's modules compiled in: $(find "$BUILD_DIR" -path '*/CMakeFiles/*' -name juce_core.cpp.o | sed 's|.*/CMakeFiles/||; s|\.dir/.*||' | sort | tr '\n' ' ')"
