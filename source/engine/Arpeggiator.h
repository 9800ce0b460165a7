#pragma once

#include "engine/ArpVoiceManagerInterface.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

/** Keys held, the step sequence built from them over one to four octaves, and
    the step itself. Audio thread: the parameter rows set `mode`, `range`,
    `hold` and the requests there too (picked up at the next sample). */
template <typename VoiceType>
class Arpeggiator
{
public:
    struct NoteInfo
    {
        int note = 0;     // the note to play
        int key = 0;      // the key pressed
        int channel = 1;
        float velocity = 0.0f;
    };

    static constexpr int capacity = 512;

    explicit Arpeggiator (ArpVoiceManagerInterface<VoiceType>& voiceManager)
        : voices (voiceManager)
    {
        const auto r = (uint32_t) std::rand();
        seed = r == 0 ? 12u : r;
        pressed.reserve (128);
    }

    /** Adds a pressed key (once) and rebuilds the sequence. */
    void addKey (int channel, int note, float velocity)
    {
        bool known = false;
        for (auto& p : pressed)
            known = known || p.key == note;

        if (! known && pressed.size() < 128)
            pressed.push_back ({ note, note, channel, velocity });

        copyPressedToPlayList();
        sortAndCalcOctaveAndOutput();
    }

    void setNoteOff (int note)
    {
        if (pressed.size() <= 1 && ! hold)
        {
            stepIndex = 0;
            voices.allNotesOff();
            voices.safeResetByAudioThread();
            playCount = stepIndex = sequenceLength = 0;
            pressed.clear();
            return;
        }

        for (size_t i = pressed.size(); i-- > 0;)
            if (pressed[i].key == note)
                pressed.erase (pressed.begin() + (std::ptrdiff_t) i);

        if (! hold)
        {
            copyPressedToPlayList();
            sortAndCalcOctaveAndOutput();
        }
    }

    void reset()
    {
        playCount = stepIndex = sequenceLength = 0;
        pressed.clear();
    }

    /** Rebuilds the play list from the keys physically held now. */
    void copyPressedToPlayList()
    {
        playCount = 0;
        for (auto& p : pressed)
            if (playCount < capacity)
                playList[(size_t) playCount++] = p;
    }

    /** Builds `sequence` from `playList`: octave copies, then the mode's shape.
        Every write is bounded by the array's capacity however many keys are held. */
    void sortAndCalcOctaveAndOutput()
    {
        usedRange = range;
        usedMode = mode;

        int n = 0;
        for (int i = 0; i < playCount && n < capacity; ++i)
            sequence[(size_t) n++] = playList[(size_t) i];

        for (int o = 1; o <= usedRange; ++o)
        {
            for (int i = 0; i < playCount && n < capacity; ++i)
            {
                auto entry = playList[(size_t) i];
                entry.note += 12 * o;
                if (entry.note <= 96)
                    sequence[(size_t) n++] = entry;
            }
        }

        if (usedMode == 3 && n > 2)
        {
            for (int i = n - 2; i >= 1 && n < capacity; --i)
                sequence[(size_t) n++] = sequence[(size_t) i];
        }
        else if (usedMode == 5 && n > 0)
        {
            // Shift up by one so the bottom note stands twice, then walk back
            // down from the top; the top note plays twice as well.
            const int count = std::min (n, capacity - 1);
            for (int i = count; i >= 1; --i)
                sequence[(size_t) i] = sequence[(size_t) (i - 1)];
            n = count + 1;

            for (int i = count; i >= 2 && n < capacity; --i)
                sequence[(size_t) n++] = sequence[(size_t) i];
        }

        sequenceLength = n;
    }

    /** Position of the next step within the sequence; advances `stepIndex`. */
    int nextPosition()
    {
        const int n = sequenceLength;
        if (stepIndex >= n)
            stepIndex = 0;
        if (stepIndex < 0)
            stepIndex = n - 1;

        int p;
        if (usedMode == 2)
        {
            const int P = std::max (1, playCount);
            const int offset = ((P - n + usedRange * P) % P + P) % P;
            p = ((n - P + offset + stepIndex) % n + n) % n;
            --stepIndex;
        }
        else if (usedMode == 4)
        {
            seed *= 16807u;
            const uint32_t u = seed & 0x7fffffffu;
            p = (int) ((double) (n - 1) * (double) u * (1.0 / 2147483648.0) + 0.5);
            ++stepIndex;
        }
        else
        {
            p = stepIndex % n;
            ++stepIndex;
        }
        return std::min (std::max (p, 0), n - 1);
    }

    /** One clock step: release everything and start the next note. */
    void step()
    {
        if (sequenceLength <= 0)
        {
            stepIndex = 0;
            lastVoice = nullptr;
            return;
        }

        if (! hold)
        {
            copyPressedToPlayList();
            sortAndCalcOctaveAndOutput();
            if (sequenceLength <= 0)
                return;
        }

        const auto& entry = sequence[(size_t) nextPosition()];
        voices.allNotesOff();
        voices.safeResetByAudioThread();

        const int note = std::min (std::max (entry.note, 0), 127);
        auto* voice = voices.setNoteOn (entry.channel, note, entry.key, entry.velocity, true);

        if (voice != nullptr && lastVoice != nullptr && voice != lastVoice)
            arpTakeOverStep (*voice, *lastVoice);
        lastVoice = voice;
    }

    uint32_t seed = 12;
    std::vector<NoteInfo> pressed;
    std::array<NoteInfo, capacity> sequence {};
    std::array<NoteInfo, capacity> playList {};
    int stepIndex = 0;
    int sequenceLength = 0;
    bool hold = false;
    int playCount = 0;
    int range = 1;
    int mode = 1;
    int usedRange = 1, usedMode = 1;
    VoiceType* lastVoice = nullptr;

private:
    ArpVoiceManagerInterface<VoiceType>& voices;
};
