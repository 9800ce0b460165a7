// The chord memory and an EQ band's dynamics flag, written on one thread (the
// editor, the state loader, incoming MIDI) and read on another (the audio
// thread), built with ThreadSanitizer: any data race aborts the run. A chord
// slot never holds anything but a note or -1, and the last raise of the flag
// is never lost.

#include "engine/ChordMemory.h"
#include "engine/EqSetting.h"

#include <atomic>
#include <cstdio>
#include <thread>

int main()
{
    constexpr int rounds = 50000;
    int failures = 0;

    {
        ChordMemory chord;
        std::atomic<bool> done { false };

        // The MASTER panel records chords; a host restores states on its own thread.
        std::thread panel ([&] {
            for (int k = 0; k < rounds; ++k)
            {
                chord.clearChord (true);
                for (int n = 0; n < 7; ++n)
                    chord.recordNote ((k + n * 5) % 128);
                chord.chordRecording = false;
                chord.chordSwitch = (k & 1) != 0;
            }
        });
        std::thread loader ([&] {
            for (int k = 0; k < rounds; ++k)
                if (! chord.chordSwitch)
                {
                    chord.clearChord (false);
                    for (int i = 0; i < 6; ++i)
                        chord.chordNotes[i] = i % 2 == 0 ? (k + i) % 128 : -1;
                }
        });

        std::thread voices ([&] {
            while (! done.load())
            {
                if (chord.isChordActive())
                    for (int slot = 0; slot < chord.getChordNoteCount(); ++slot)
                    {
                        const int note = chord.chordNotes[slot].load (std::memory_order_relaxed);
                        if (note < -1 || note > 127)
                            ++failures;
                    }
            }
        });
        panel.join();
        loader.join();
        done = true;
        voices.join();
    }

    // Notes recorded from incoming MIDI (audio thread) while REC and RESET
    // clear the chord (message thread): once all is still, the filled slots
    // are exactly the first `count`, so a note racing a clear left no stray
    // note behind.
    for (int round = 0; round < 300; ++round)
    {
        ChordMemory chord;
        std::thread panel ([&] {
            for (int k = 0; k < 20; ++k)
                chord.clearChord ((k & 1) == 0);
        });
        std::thread midi ([&] {
            for (int n = 0; n < 40; ++n)
                chord.recordNote (n);
        });
        panel.join();
        midi.join();

        const int count = chord.chordCount.load();
        if (count < 0 || count > 6)
            ++failures;
        for (int slot = 0; slot < 6; ++slot)
            if ((chord.chordNotes[slot].load() >= 0) != (slot < count))
                ++failures;
    }

    // Two writers at once (MIDI and the on-screen keyboard): each note gets a
    // slot of its own, none is overwritten.
    for (int round = 0; round < 300; ++round)
    {
        ChordMemory chord;
        chord.clearChord (true);
        std::thread midi ([&] {
            for (int n = 0; n < 5; ++n)
                chord.recordNote (n);
        });
        std::thread keyboard ([&] {
            for (int n = 0; n < 5; ++n)
                chord.recordNote (100 + n);
        });
        midi.join();
        keyboard.join();

        if (chord.chordCount.load() != 6 || chord.getChordNoteCount() != 6)
            ++failures;
    }

    {
        EqSetting band;
        band.setType (EqSetting::Bell);
        std::atomic<int> raised { 0 }, taken { 0 };
        std::atomic<bool> done { false };

        std::thread editor ([&] {
            for (int k = 0; k < rounds; ++k)
            {
                band.dynamicDirty = true;
                raised.store (k + 1);
            }
        });
        std::thread audio ([&] {
            while (! done.load())
                if (band.takeDynamicDirty())
                    taken.fetch_add (1);
        });
        editor.join();
        done = true;
        audio.join();

        // The raise after the audio thread's last take is still there.
        const bool last = band.takeDynamicDirty();
        if (taken.load() == 0 && ! last)
            ++failures;
        if (band.takeDynamicDirty())
            ++failures; // one raise, one take
    }

    std::printf ("%s\n", failures == 0 ? "chord memory and dynamics flag: no race, nothing lost" : "FAILED");
    return failures == 0 ? 0 : 1;
}
