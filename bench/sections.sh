#!/bin/sh
# What each section costs heard and unheard, in instructions (callgrind: the
# same count on a busy machine as on an idle one), from PeerBench's section
# rows: the VST2 module's steady state after the first 3 s, 2 s of it.
#   bench/sections.sh [BUILD_DIR]
# Needs valgrind. Figures only.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${KIV_BUILD_DIR:-build}}"
cmake --build "$BUILD_DIR" --target PeerBench >/dev/null
BENCH="$BUILD_DIR/bench/PeerBench_artefacts/Release/PeerBench"
RUN=""
if command -v xvfb-run >/dev/null 2>&1; then RUN="xvfb-run -a"; fi
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

count() {
    $RUN valgrind --tool=callgrind --toggle-collect='*profiledRender*' --callgrind-out-file="$OUT/$1.out" \
        "$BENCH" --vst2 --profile "$1" --seconds 2 >"$OUT/$1.log" 2>&1
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$OUT/$1.log"
}

for row in one twelve dco2-0 chorus-0 both-0 eq delay delay-dry reverb reverb-dry; do
    echo "$row $(count "$row")"
done >"$OUT/counts"

awk '
    { n[$1] = $2; printf "%-12s %8.1f million instructions\n", $1, $2 / 1e6 }
    END {
        printf "\n%-30s %10s %10s %12s\n", "section (heard, unheard, without)", "heard", "unheard", "share saved"
        line("DCO2: twelve, dco2-0, -", "twelve", "dco2-0", "")
        line("chorus: twelve, chorus-0, chorus-0", "twelve", "chorus-0", "chorus-0")
        line("DCO2 and chorus: twelve, both-0, -", "twelve", "both-0", "")
        line("EQ on, bands off: eq, EQ off", "eq", "twelve", "")
        line("delay: delay, delay-dry, twelve", "delay", "delay-dry", "twelve")
        line("reverb: reverb, reverb-dry, twelve", "reverb", "reverb-dry", "twelve")
    }
    function line(label, heard, unheard, without,    share) {
        share = "-"
        if (without != "" && n[heard] != n[without])
            share = sprintf ("%.0f %%", 100 * (n[heard] - n[unheard]) / (n[heard] - n[without]))
        printf "%-36s %8.1fM %8.1fM %12s\n", label, n[heard] / 1e6, n[unheard] / 1e6, share
    }
' "$OUT/counts"
