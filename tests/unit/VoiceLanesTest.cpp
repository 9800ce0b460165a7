// The voices run four at a time in vector lanes; the scalar voices are the
// reference. Both must give the same sound, sample for sample.

#include "core/KivCore.h"
#include "engine/SynthEngine.h"
#include "engine/VoiceManager.h"
#include "engine/voice/DcoLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
    using Settings = std::vector<std::pair<const char*, float>>;

    // One value per processed frame in each channel; both vectors are the same length as the
    // render.
    struct Render
    {
        std::vector<float> left, right;
    };

    // Twelve staggered notes with releases and restarts, so that lanes go idle
    // and come back at different times; the wheel moves throughout.
    Render play (bool useLanes, const Settings& settings, double rate, double laterRate)
    {
        // Reseeded before each render, so the scalar and lane runs draw the same random numbers
        // and differ only in how the voices are computed.
        std::srand (7); // the voices seed their phases and noise from rand()
        KivCore core;
        // Values are real and converted to each parameter's 0..1 range; an id with no parameter is
        // skipped.
        for (const auto& [id, value] : settings)
            if (auto* p = core.params->getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
        auto& engine = *core.synthEngine;
        engine.voiceManager->useLanes = useLanes;
        engine.setSampleRate ((float) rate);

        Render r;
        // 1.2 s of samples and 20 ms steps. At 48 kHz, total is 57600 and step 960. Steps 0 to 11
        // start keys 40 to 95 at velocities 0.3 to 0.85, steps 12 to 19 release the first eight,
        // and steps 20 to 25 start keys 43 to 78 at 0.9.
        const int total = (int) (rate * 1.2);
        const int step = (int) (rate * 0.02);
        for (int i = 0; i < total; ++i)
        {
            if (i % step == 0)
            {
                const int k = i / step;
                if (k < 12)
                    engine.setNoteOn (1, 40 + 5 * k, 0.3f + 0.05f * (float) k);
                else if (k < 20)
                    engine.setNoteOff (40 + 5 * (k - 12));
                else if (k < 26)
                    engine.setNoteOn (1, 43 + 7 * (k - 20), 0.9f);
            }
            // Halfway through, the rate changes only when the case gives a different later rate.
            if (i == total / 2 && laterRate != rate)
                engine.setSampleRate ((float) laterRate); // mid-note: delay rings and resamplers restart
            // The wheel changes every 64 samples on a slow sine, within ±0.3.
            if (i % 64 == 0)
                engine.paramHelper.pitchWheel = 0.3f * std::sin ((float) i * 0.0002f);
            float l = 0.0f, rr = 0.0f;
            // One frame per call, written into l and rr.
            engine.process (&l, &rr);
            r.left.push_back (l);
            r.right.push_back (rr);
        }
        return r;
    }

    // The render starts at rate and switches to laterRate at its midpoint; equal values keep one
    // rate throughout.
    struct Case
    {
        const char* name;
        Settings settings;
        double rate, laterRate;
    };
}

TEST (VoiceLanes, SameSoundAsTheScalarVoices)
{
    // Five cases covering unison with spread, sync and cross-mod, portamento, noise with boost,
    // pitch LFO and pulse sync, three of them with a rate change.
    const std::vector<Case> cases {
        { "unison, spread, sync and cross-mod, resonance",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 1 }, { "UnisonoSpread", 0.8f }, { "UnisonDetune", 0.8f },
            { "VcfResonance", 0.85f }, { "VcfCutoff", 0.6f }, { "VcfEnv", 0.5f }, { "Env1Decay", 0.3f },
            { "Env1Sustain", 0.4f }, { "Env2Release", 0.2f }, { "Dco2CrossMod", 2 } },
          48000.0, 48000.0 },
        { "six-voice unison, pulse and ramp-and-hold, portamento",
          { { "NumberOfVoices", 7 }, { "AssignModeSelect", 5 }, { "UnisonoSpread", 0.5f }, { "Dco1Waveform", 1 },
            { "Dco2Waveform", 2 }, { "Dco2CrossMod", 1 }, { "PortamentoTime", 0.3f }, { "PortamentoOn", 1 },
            { "Env2Release", 0.1f } },
          44100.0, 48000.0 },
        { "poly, noise, boost, LFO on the pitch",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 0 }, { "Dco1Waveform", 0 }, { "Dco2Waveform", 0 },
            { "paramVcfResoBoost", 1 }, { "VcfResonance", 1.0f }, { "Dco1Lfo", 0.7f }, { "Dco2Lfo", 0.4f },
            { "LfoRate", 0.8f }, { "Env2Release", 0.05f } },
          96000.0, 96000.0 },
        { "octave unison, pulse with cross-mod, ramp-and-hold master",
          { { "NumberOfVoices", 4 }, { "AssignModeSelect", 4 }, { "UnisonoSpread", 0.3f }, { "Dco1Waveform", 2 },
            { "Dco2Waveform", 1 }, { "Dco2CrossMod", 3 }, { "Dco1Env", 0.6f }, { "MixerEnv", 0.5f },
            { "Env2Release", 0.1f } },
          48000.0, 88200.0 },
        { "poly, pulse synced to a pulse",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 0 }, { "Dco1Waveform", 1 }, { "Dco2Waveform", 1 },
            { "Dco2CrossMod", 1 }, { "Dco2Tune", 0.7f }, { "Dco2Range", 2 }, { "Env2Release", 0.1f } },
          48000.0, 48000.0 },
    };

    // The oscillator sections on their AVX path where there is one, and without it.
    struct AvxGuard
    {
        // Switches the AVX path back on when the test ends, so later tests start as this one found
        // it.
        ~AvxGuard() { DcoLanes::useAvx (true); }
    } const restore;
    // The non-AVX path is always checked; the AVX path is added only when useAvx (true) returns
    // true.
    std::vector<bool> paths { false };
    if (DcoLanes::useAvx (true))
        paths.push_back (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The scalar reference is rendered once per case and compared with each lane path.
        const Render scalar = play (false, c.settings, c.rate, c.laterRate);
        for (const bool avx : paths)
        {
            SCOPED_TRACE (avx ? "AVX" : "SSE2");
            DcoLanes::useAvx (avx);
            const Render lanes = play (true, c.settings, c.rate, c.laterRate);
            // peak is taken from the scalar left channel only, while worst covers both channels.
            double peak = 0.0, worst = 0.0;
            for (size_t i = 0; i < scalar.left.size(); ++i)
            {
                peak = std::max (peak, (double) std::abs (scalar.left[i]));
                worst = std::max ({ worst, (double) std::abs (scalar.left[i] - lanes.left[i]),
                                    (double) std::abs (scalar.right[i] - lanes.right[i]) });
            }
            EXPECT_GT (peak, 0.01); // the case makes sound
            // Allows at most 1e-5 absolute difference on any sample of either channel.
            EXPECT_LE (worst, 1.0e-5);
        }
    }
}
