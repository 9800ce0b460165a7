#pragma once

#include <atomic>

/** The chord memory: up to six stored notes that one key plays together.

    Threads: the MASTER panel and the state loader write (message thread, or
    the host's thread for a state); the voice manager reads on the audio
    thread. Every field is atomic, so a read racing a write sees either value
    of a field, never a torn one; a chord read while it is rewritten may mix
    slots of both chords for that one note, which a new chord's first note
    makes right. */
class ChordMemory
{
public:
    std::atomic<int> chordNotes[6] { -1, -1, -1, -1, -1, -1 };
    std::atomic<bool> chordSwitch { false };    // MASTER panel's lock; the state loader reads it
    std::atomic<bool> chordRecording { false };
    std::atomic<int> chordCount { 0 };          // slots filled by the current recording

    /** Number of stored chord notes (slots >= 0 over all six). */
    int getChordNoteCount() const noexcept
    {
        int count = 0;
        for (const auto& note : chordNotes)
            if (note.load (std::memory_order_relaxed) >= 0)
                ++count;
        return count;
    }

    /** A chord plays when the first slot holds a note and no recording runs. */
    bool isChordActive() const noexcept
    {
        return chordNotes[0].load (std::memory_order_relaxed) >= 0 && ! chordRecording.load (std::memory_order_relaxed);
    }

    /** Empties every slot; `recording` starts a new recording. */
    void clearChord (bool recording) noexcept
    {
        for (auto& note : chordNotes)
            note.store (-1, std::memory_order_relaxed);
        chordCount.store (0, std::memory_order_relaxed);
        chordRecording.store (recording, std::memory_order_relaxed);
    }

    /** Appends a note to the recording while slots are free; one writer at a time. */
    void recordNote (int note) noexcept
    {
        const int slot = chordCount.load (std::memory_order_relaxed);
        if (slot <= 5)
        {
            chordNotes[slot].store (note, std::memory_order_relaxed);
            chordCount.store (slot + 1, std::memory_order_relaxed);
        }
    }
};
