#pragma once

#include "engine/voice/SynthVoice.h"

#include <cstdint>
#include <cstring>

/** Compares, sample by sample, the voices' control part in lanes
    (SynthVoice::prepareLanes) with each voice's own prepare(), bit for bit,
    and counts what differs. */
struct ControlComparison
{
    int runs = 0, wrongRuns = 0, wrongValues = 0, firstWrong = -1;

    /** One sample of both: the lanes' voices through prepareLanes into `batch`,
        each scalar voice through prepare() into its record in `single`. */
    template <typename ScalarVoices>
    void step (int sample, SynthVoice* const* lanesVoices, ScalarVoices& scalarVoices, VoiceControlLanes& batch,
               VoiceControl* single)
    {
        const int act = SynthVoice::prepareLanes (lanesVoices, batch);
        int expected = 0;
        for (int l = 0; l < lanes::voices; ++l)
            if (scalarVoices[(size_t) l]->prepare (single[l]))
                expected |= 1 << l;
        compare (sample, act, expected, batch, single);
    }

    /** One sample: `act` the lanes that ran, `expected` the voices whose
        prepare() ran, `single` their records in voice order. */
    void compare (int sample, int act, int expected, const VoiceControlLanes& batch, const VoiceControl* single)
    {
        wrongRuns += act != expected ? 1 : 0;
        for (int l = 0; l < lanes::voices; ++l)
        {
            if (((act & expected) >> l & 1) == 0)
                continue;
            ++runs;
            const VoiceControl& s = single[l];
            const bool audible = ((batch.audible >> l) & 1) != 0;
            bool same = audible == s.audible && bitsOf (batch.pitch1.get (l)) == bitsOf (s.pitch1)
                        && bitsOf (batch.pitch2.get (l)) == bitsOf (s.pitch2)
                        && bitsOf (batch.mix1.get (l)) == bitsOf (s.mix1)
                        && bitsOf (batch.mix2.get (l)) == bitsOf (s.mix2)
                        && bitsOf (batch.cutoff.get (l)) == bitsOf (s.cutoff)
                        && bitsOf (batch.resonance.get (l)) == bitsOf (s.resonance)
                        && bitsOf (batch.gainLeft[l]) == bitsOf (s.gainLeft)
                        && bitsOf (batch.gainRight[l]) == bitsOf (s.gainRight);
            if (audible) // a silent voice's gain is not used
                same = same && bitsOf (batch.gain.get (l)) == bitsOf (s.gain);
            if (! same && wrongValues++ == 0)
                firstWrong = sample;
        }
    }

    static uint32_t bitsOf (float x)
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    }
};
