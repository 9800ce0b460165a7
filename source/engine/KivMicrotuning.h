#pragma once

#include "engine/shared/KivSharedText.h"

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>

/** The engine's note tuning table: the pitch of every MIDI note in semitones
    above note 0 (entry n = n is equal temperament), the table's name and the
    options menu's lock that keeps the table when a state loads. Filled from
    ".tun" files, from saved states and presets, and reset by the options menu. */
class KivMicrotuning
{
public:
    static constexpr int numNotes = 128;

    /** The range of an entry: from note 0 up to twice the keyboard's span above
        it; readers of outside tables clamp into it so pitches stay finite. */
    static constexpr float lowestPitch = 0.0f, highestPitch = 256.0f;

    KivMicrotuning();

    /** Resets the table to equal temperament and reads the "note" lines of
        the file's "[Exact Tuning]" section, else of its "[Tuning]" section
        (cents above note 0); returns how many it stored. The table is named
        `name` only when a line was stored: equal temperament left by a file
        without one is not that file's tuning. Clears the lock. Lines that do
        not parse are skipped. Message thread. */
    int importScalaFile (juce::String fileText, juce::String name);

    /** Entry n = n for every note; leaves the name and the lock alone. */
    void resetToEqualTemperament() noexcept;

    /** The options menu's "Reset tuning": equal temperament and no name. */
    void reset();

    // Written entry by entry on the message thread (import, state loader,
    // options menu), read per note by the voices on the audio thread; each entry
    // is atomic, so a voice may see a mix of old and new entries but never a torn
    // value.
    std::array<std::atomic<float>, numNotes> noteTable;

    // Written with the table (message thread, or the host's state thread)
    // through setTuningName, whose writers take turns; read by the editor's
    // status line: a sequence-locked text, never half-written.
    KivSharedText<256> tuningName;
    void setTuningName (const juce::String& name);

    // Options menu writes; the state loader reads on whichever thread loads.
    std::atomic<bool> tuningLock { false };

private:
    juce::CriticalSection tuningNameLock; // one writer of tuningName at a time
    JUCE_DECLARE_NON_COPYABLE (KivMicrotuning)
};
