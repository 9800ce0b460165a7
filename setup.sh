#!/bin/sh
# Installs what building the modules needs on Debian bookworm (run as root on a
# fresh machine, or with sudo), then builds the three modules: VST3, VST2 and
# CLAP. run-tests.sh installs what the tests need and builds and runs them.
set -eu

cd "$(dirname "$0")"

. tools/packages.sh
all_start=$(date +%s)

# What building the modules needs, one package a line. The fonts are compiled
# into the modules; python3 draws the noise texture at configure time.
BUILD_PACKAGES="
cmake
ninja-build
make
g++
pkg-config
ccache
git
ca-certificates
patch
juce-modules-source
fst-dev
libexpat1-dev
fonts-roboto-unhinted
python3
"

# shellcheck disable=SC2086
install_missing $BUILD_PACKAGES

# npm fetches one font package at configure time. A machine that already has a
# Node.js of its own (whose package conflicts with Debian's npm) keeps it.
if ! command -v npm >/dev/null 2>&1; then
    install_missing nodejs npm
fi

BUILD_DIR="${KIV_BUILD_DIR:-build}"
# KIV_WERROR=ON (as CI sets it) turns warnings in our own code into errors.
# The tests stay out of this build; run-tests.sh adds them to the same tree.
phase configure cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKIV_WERROR="${KIV_WERROR:-OFF}" -DKIV_BUILD_TESTS=OFF
phase "build (modules)" cmake --build "$BUILD_DIR" --parallel "$(nproc)"
# Each target named here compiled JUCE's modules (on a fresh tree only the
# plug-in's shared code).
echo "== JUCE's modules compiled in: $(find "$BUILD_DIR" -path '*/CMakeFiles/*' -name juce_core.cpp.o | sed 's|.*/CMakeFiles/||; s|\.dir/.*||' | sort | tr '\n' ' ')"
for module in VST3/KIV-Q5R.vst3 VST/KIV-Q5R.so CLAP/KIV-Q5R.clap; do
    ls -d "$BUILD_DIR/plugin/kivq5r_artefacts/Release/$module"
done
echo "== setup total: $(( $(date +%s) - all_start )) s"
