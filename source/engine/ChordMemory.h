#pragma once

#include <atomic>

/** The chord memory: up to six stored notes that one key plays together.

    Threads: the MASTER panel writes (message thread; while it arms REC the
    block processing records the notes on the audio thread), as does the state loader (the host's
    thread for a state); the voice manager reads on the audio thread. Every field is atomic, so a read racing a write sees either value
    of a field, never a torn one; a chord read while it is rewritten may mix
    slots of both chords for that one note, which a new chord's first note
    makes right. */
class ChordMemory
{
public:
    std::atomic<int> chordNotes[6] { -1, -1, -1, -1, -1, -1 };
    std::atomic<bool> chordSwitch { false };    // MASTER panel's lock; the state loader reads it
    std::atomic<bool> chordRecording { false };
    std::atomic<bool> recordArmed { false };    // REC lit: the MASTER panel writes, the block processing reads and records
    std::atomic<int> chordCount { 0 };          // slots claimed by the current recording; -1 while a clear runs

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

    /** Empties every slot; `recording` starts a new recording. The count
        reads -1 meanwhile, so a note arriving then is not recorded into a
        chord that is being cleared. */
    void clearChord (bool recording) noexcept
    {
        chordCount.store (-1);
        for (auto& note : chordNotes)
            note.store (-1);
        chordCount.store (0);
        chordRecording.store (recording, std::memory_order_relaxed);
    }

    /** Appends a note to the recording while slots are free. Any thread, the
        audio thread included (lock- and allocation-free): a writer claims its
        slot by compare-exchange on the count, so no two share one, and takes
        its note back if a clear ran between the claim and the store, so a
        clear racing a note leaves no stray note behind. */
    void recordNote (int note) noexcept
    {
        int slot = chordCount.load (std::memory_order_relaxed);
        do
        {
            if (slot < 0 || slot > 5)
                return;
        } while (! chordCount.compare_exchange_weak (slot, slot + 1));

        chordNotes[slot].store (note);
        if (chordCount.load() <= slot)
        {
            int stored = note;
            chordNotes[slot].compare_exchange_strong (stored, -1);
        }
    }
};
