#!/bin/sh
# Runs every test against the modules that setup.sh built.
set -eu
cd "$(dirname "$0")"
BUILD_DIR="${KIV_BUILD_DIR:-build}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
# The parsers of outside input under libFuzzer (its own clang build in build-fuzz).
tests/fuzz/run.sh
