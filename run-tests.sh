#!/bin/sh
# Installs what the tests need (as root, or with sudo), adds the test, harness
# and bench programs to the tree that setup.sh built, and runs every test; then
# the fuzz targets for a short, fixed time (tests/fuzz/run.sh).
set -eu
cd "$(dirname "$0")"

. tools/packages.sh

# What the tests need beyond the build, one package a line: googletest; a
# private X server, a window manager and XTest for the editor tests, and
# ImageMagick's import for the window shots; clang and its sanitizer runtimes
# for the fuzz targets; Ardour (driven headless by ardour7-lua), a real host
# for a VST3 test; amsynth, the peer synthesizer the benchmarks under bench/
# play beside ours.
TEST_PACKAGES="
libgtest-dev
googletest
xvfb
evilwm
x11-utils
imagemagick
xdotool
libxtst-dev
clang
libclang-rt-14-dev
amsynth
ardour
"

all_start=$(date +%s)
# shellcheck disable=SC2086
install_missing $TEST_PACKAGES

BUILD_DIR="${KIV_BUILD_DIR:-build}"
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
    # The modules as setup.sh built them stay as they are: the same switches,
    # only the tests added.
    set -- -DKIV_BUILD_TESTS=ON
else
    set -- -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=ON
fi
if [ -n "${KIV_WERROR:-}" ]; then set -- "$@" -DKIV_WERROR="$KIV_WERROR"; fi
phase "configure (tests)" cmake -S . -B "$BUILD_DIR" "$@"
phase "build (tests)" cmake --build "$BUILD_DIR" --parallel "$(nproc)"
# Twice the cores: the window tests mostly wait (tests/CMakeLists.txt gives a
# test that keeps a core busy two slots).
phase ctest ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(( 2 * $(nproc) ))"
# The parsers of outside input under libFuzzer (their own clang build in
# build-fuzz), each target over its seeds and then for KIV_FUZZ_SECONDS (see
# tests/fuzz/run.sh). Built after ctest, not beside it: an editor test lost a
# key typed at once into a dialog with the processors fully busy.
phase fuzz tests/fuzz/run.sh
echo "== run-tests total: $(( $(date +%s) - all_start )) s"
