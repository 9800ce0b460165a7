#!/bin/sh
# Builds the fuzz targets (clang, ASan + UBSan + libFuzzer) in build-fuzz and
# runs each one over its seed corpus and then for a fixed time, as many at once
# as there are cores; fails on the first crash, leak or sanitizer report.
#   tests/fuzz/run.sh                                   short run, as CI does: 20 s a target
#   KIV_FUZZ_SECONDS=600 KIV_FUZZ_KEEP_CORPUS=1 tests/fuzz/run.sh   ten minutes a target
#   KIV_FUZZ_TARGETS="sysex tun" tests/fuzz/run.sh      only these
#   tests/fuzz/run.sh --build-only                      build, run nothing
set -eu
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${KIV_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
# Every seed runs whatever the budget; the budget is the time after them.
SECONDS_PER_TARGET="${KIV_FUZZ_SECONDS:-20}"
# A cap on the runs as well (-1: none).
RUNS="${KIV_FUZZ_RUNS:--1}"
# A fixed seed; a long run may pass 0 (random). The path can still differ
# between machines: the targets run threads and timers, whose coverage varies,
# so a case that must always run belongs in the seed corpus.
SEED="${KIV_FUZZ_SEED:-1}"
TARGETS="${KIV_FUZZ_TARGETS:-state preset sysex syx tun settings}"
JOBS="${KIV_FUZZ_JOBS:-$(nproc)}"

start=$(date +%s)
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target kivq5r_fuzzers
echo "== fuzz build: $(( $(date +%s) - start )) s"
if [ "${1:-}" = "--build-only" ]; then exit 0; fi

max_len() {
    case "$1" in
        state|preset) echo 65536 ;;
        syx) echo 8192 ;;
        settings) echo 16384 ;;
        *) echo 4096 ;;
    esac
}

# One target over its seeds and then for its time; its log's tail is kept.
fuzz_one() {
    target=$1
    seeds="$ROOT/tests/fuzz/corpus/$target"
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    work="$BUILD_DIR/corpus/$target"
    artifacts="$BUILD_DIR/artifacts/$target/"
    # The short run starts from the seeds alone.
    if [ -z "${KIV_FUZZ_KEEP_CORPUS:-}" ]; then rm -rf "$work"; fi
    mkdir -p "$work" "$artifacts"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$BUILD_DIR/tests/fuzz/kivq5r_fuzz_$target" \
            -runs="$RUNS" -seed="$SEED" -max_total_time="$SECONDS_PER_TARGET" \
            -max_len="$(max_len "$target")" -timeout=25 -rss_limit_mb=3072 \
            -print_final_stats=1 -artifact_prefix="$artifacts" \
            "$work" "$seeds" 2>&1 | tail -n 40 > "$BUILD_DIR/fuzz-$target.log" || true
}

start=$(date +%s)
failed=""
# shellcheck disable=SC2086
set -- $TARGETS
while [ $# -gt 0 ]; do
    # A wave of JOBS targets at once.
    wave=""
    while [ $# -gt 0 ] && [ "$(echo "$wave" | wc -w)" -lt "$JOBS" ]; do
        wave="$wave $1"
        shift
    done
    for target in $wave; do
        echo "== fuzz $target (${SECONDS_PER_TARGET} s after its seeds)"
        fuzz_one "$target" &
    done
    wait
    for target in $wave; do
        if grep -q "^Done " "$BUILD_DIR/fuzz-$target.log"; then
            grep -E "^Done |stat::number_of_executed_units" "$BUILD_DIR/fuzz-$target.log" | sed "s/^/$target: /" || true
        else
            cat "$BUILD_DIR/fuzz-$target.log"
            echo "fuzz target $target failed; inputs in $BUILD_DIR/artifacts/$target/" >&2
            failed="$failed $target"
        fi
    done
done
echo "== fuzz runs: $(( $(date +%s) - start )) s"
if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed" >&2
    exit 1
fi
echo "fuzz: all targets passed"
