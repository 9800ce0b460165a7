#pragma once

#include "platform/midi/MidiEventAppender.h"

/** The room a patched wrapper gives a block's MIDI when it prepares, so that
    the buffers never grow on the audio thread: the host's events take at most
    `hostBytes` (about 29,000 notes or controllers, events past them dropped,
    then room kept for what ends the notes, `soundEndBytes`), and what the
    plug-in adds to the block the rest. */
namespace WrapperMidiRoom
{
    inline constexpr int soundEndBytes = MidiEventAppender::soundEndRoomBytes;
    inline constexpr int hostBytes = 256 * 1024 + soundEndBytes;
    inline constexpr int blockBytes = hostBytes + 16 * 1024;
}
