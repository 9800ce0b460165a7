#!/bin/sh
# Carries the patch series to the JUCE modules in $1 (default: Debian's): each
# patch is applied in order as far as patch can place it (offsets and fuzz are
# allowed here, nowhere else) and written anew as a diff that applies exactly.
# A hunk that cannot be placed stops it: mend that patch by hand (README.md
# says what each one is for), then run this again. Review the new diffs before
# committing them: a hunk placed by fuzz may sit in the wrong place.
set -eu
juce=${1:-/usr/share/juce/modules}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/client/VST3" "$work/client/VST" "$work/mpe"
cp "$juce/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp" "$work/client/VST3/"
cp "$juce/juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp" "$work/client/VST/"
# As plugin/JucePatchSeries.cmake copies it: plain line ends, the class renamed.
for ext in h cpp; do
    sed -e 's/\r$//' -e 's/MPEInstrument/ReservedMPEInstrument/g' \
        "$juce/juce_audio_basics/mpe/juce_MPEInstrument.$ext" > "$work/mpe/juce_ReservedMPEInstrument.$ext"
done

grep -v '^#' "$here/series" | while read -r name; do
    [ -n "$name" ] || continue
    case $name in
        juce_VST3_Wrapper-*)  dir=$work/client; files=VST3/juce_VST3_Wrapper.cpp ;;
        juce_VST_Wrapper-*)   dir=$work/client; files=VST/juce_VST_Wrapper.cpp ;;
        juce_MPEInstrument-*) dir=$work/mpe; files="juce_ReservedMPEInstrument.h juce_ReservedMPEInstrument.cpp" ;;
        *) echo "no JUCE source known for $name" >&2; exit 1 ;;
    esac

    rm -rf "$work/before"
    mkdir "$work/before"
    (cd "$dir" && cp --parents $files "$work/before/")
    (cd "$dir" && patch -p1 --binary --forward --no-backup-if-mismatch -i "$here/$name")

    : > "$work/new.patch"
    for f in $files; do
        status=0
        diff -u --label "a/$f" --label "b/$f" "$work/before/$f" "$dir/$f" >> "$work/new.patch" || status=$?
        [ "$status" -le 1 ] || exit 1
    done
    cp "$work/new.patch" "$here/$name"
done
