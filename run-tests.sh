#!/bin/sh
# Installs what the tests need (as root, or with sudo), adds the test, harness
# and bench programs to the tree that setup.sh built, and runs every test while
# the fuzz targets build; then the fuzz targets for a short, fixed time
# (tests/fuzz/run.sh).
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
# The fuzz targets' build (their own clang tree in build-fuzz) goes on beside
# ctest at the lowest priority, on the processor time that the tests leave
# idle while they wait on windows and timers.
nice -n 19 tests/fuzz/run.sh --build-only > "$BUILD_DIR/fuzz-build.log" 2>&1 &
fuzz_build=$!
ctest_status=0
phase ctest ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" || ctest_status=$?
# Waited for whatever ctest did, so that nothing is left running.
fuzz_build_status=0
phase "fuzz build (its rest after ctest)" wait "$fuzz_build" || fuzz_build_status=$?
grep "^== fuzz build" "$BUILD_DIR/fuzz-build.log" | sed 's/$/ (beside ctest)/' || true
if [ "$fuzz_build_status" != 0 ]; then
    tail -n 60 "$BUILD_DIR/fuzz-build.log"
    echo "the fuzz targets' build failed (whole log: $BUILD_DIR/fuzz-build.log)" >&2
fi
if [ "$ctest_status" != 0 ] || [ "$fuzz_build_status" != 0 ]; then exit 1; fi
# The parsers of outside input under libFuzzer, each target over its seeds and
# then for KIV_FUZZ_SECONDS (see tests/fuzz/run.sh).
phase fuzz tests/fuzz/run.sh
echo "== run-tests total: $(( $(date +%s) - all_start )) s"
