#!/bin/sh
# Runs every test against the modules that setup.sh built.
set -eu
cd "$(dirname "$0")"
BUILD_DIR="${KIV_BUILD_DIR:-build}"
# Prints how long each step took, so a slow CI run shows where its time went.
phase() { name=$1; shift; start=$(date +%s); "$@"; echo "== $name: $(( $(date +%s) - start )) s"; }
phase "build (what is left)" cmake --build "$BUILD_DIR" --parallel "$(nproc)"
phase ctest ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
# The parsers of outside input under libFuzzer (its own clang build in build-fuzz).
phase fuzz tests/fuzz/run.sh
