// Sections that cannot be heard rest: DCO 2 at mix 0, the delay and the
// reverb fully dry. While they rest everything heard keeps its sound; when they
// come back they start from a settled or empty state, without a step.

#include "VoiceScenesProcessor.h"
#include "engine/voice/Dco.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using voicescenes::Render;
using voicescenes::Scene;
using voicescenes::Settings;
using voicescenes::Timeline;

namespace
{
    constexpr double sceneRate = 48000.0;

    struct RestGuard
    {
        ~RestGuard() { Dco::useRest (true); }
    };

    double largestStep (const std::vector<float>& x, size_t from, size_t to)
    {
        double worst = 0.0;
        for (size_t i = from + 1; i < to; ++i)
            worst = std::max (worst, (double) std::abs (x[i] - x[i - 1]));
        return worst;
    }

    double mean (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += x[i];
        return sum / (double) (to - from);
    }

    double rmsOver (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (to - from));
    }

    // Index of the first sample of the block that holds time t (the scenes act at block starts).
    size_t blockAt (double t) { return (size_t) (std::lround (t * sceneRate) / 64 * 64); }
}

// DCO 2 silent from the start (so it never ran), raised to 0.6 at 0.6 s, with
// every lane path: one voice, a group, all twelve, unison sections.
TEST (SectionRest, UnheardDco2KeepsTheSoundAndComesBackWithoutAStep)
{
    struct Case
    {
        const char* name;
        int notes;
        Settings settings;
        double apart = 0.01; // seconds between the notes' starts
    };
    const Case cases[] {
        { "one voice, square", 1, { { "Dco2Waveform", 1 } } },
        { "three voices, saw", 3, { { "Dco2Waveform", 3 } } },
        { "twelve voices, pulse", 12, { { "Dco2Waveform", 2 } } },
        { "twelve voices, noise on both", 12, { { "Dco1Waveform", 0 }, { "Dco2Waveform", 0 } } },
        { "unison with spread, saw", 1, { { "AssignModeSelect", 1 }, { "UnisonoSpread", 0.6f }, { "Dco2Waveform", 3 } } },
        { "octave unison, square, two notes", 2, { { "AssignModeSelect", 4 }, { "Dco2Waveform", 1 } } },
        // The lone voice's sections move into the spare ones and back while DCO 2 rests.
        { "unison with spread, a second note joins at rest", 2,
          { { "AssignModeSelect", 1 }, { "UnisonoSpread", 0.6f }, { "Dco2Waveform", 1 } }, 0.3 },
    };

    const RestGuard restore;
    const double switchAt = 0.6;
    const size_t edge = blockAt (switchAt), end = edge + (size_t) (0.3 * sceneRate);
    for (const auto& c : cases)
        for (const bool lanes : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (lanes ? ", lanes" : ", scalar voices"));
            Settings settings { { "NumberOfVoices", 11 }, { "MixerDco1", 0.7f }, { "MixerDco2", 0.0f }, { "MixerEnv", 0.0f },
                                { "Dco2CrossMod", 0 }, { "Dco2Range", 1 }, { "VcfCutoff", 0.7f } };
            settings.insert (settings.end(), c.settings.begin(), c.settings.end());
            const int notes = c.notes;
            const double gap = c.apart;
            const Scene scene { "dco2", sceneRate, 0.9, lanes, settings,
                                [notes, gap, switchAt] (Timeline& t)
                                {
                                    for (int n = 0; n < notes; ++n)
                                        t.note (0.05 + gap * n, 1, 40 + 5 * n, 100, 0.0);
                                    t.act (switchAt, [] (voicescenes::Player& player, double) { voicescenes::set (player, "MixerDco2", 0.6f); });
                                } };
            Dco::useRest (false);
            const Render running = voicescenes::render<voicescenes::ProcessorPlayer> (scene);
            Dco::useRest (true);
            const Render resting = voicescenes::render<voicescenes::ProcessorPlayer> (scene);

            // Unheard: the same sound (a zero's sign aside).
            size_t differing = 0;
            for (size_t i = 0; i < edge; ++i)
                differing += resting.left[i] != running.left[i] || resting.right[i] != running.right[i] ? 1u : 0u;
            EXPECT_EQ (differing, 0u);
            EXPECT_GT (rmsOver (running.left, edge / 2, edge), 0.01); // DCO 1 sounds

            // Back: close to the section that ran all along (its phase ran on;
            // a stale or unsettled state would stand out), with no step of its
            // own and no DC offset.
            double apart = 0.0, peak = 0.0;
            for (size_t i = edge; i < end; ++i)
            {
                apart = std::max (apart, (double) std::abs (resting.left[i] - running.left[i]));
                peak = std::max (peak, (double) std::abs (running.left[i]));
            }
            EXPECT_LE (apart, 0.08 * peak);
            const size_t soon = edge + (size_t) (0.05 * sceneRate), settled = edge + (size_t) (0.1 * sceneRate);
            EXPECT_LE (largestStep (resting.left, edge - 1, soon), 1.25 * largestStep (resting.left, settled, end));
            EXPECT_LE (std::abs (mean (resting.left, edge, end) - mean (running.left, edge, end)), 0.03 * rmsOver (running.left, edge, end));
        }
}

// The delay and the reverb on, wet, then fully dry from 0.5 s, wet again from
// 0.8 s: while dry the input passes as with the effect off, and back it starts
// empty (the dry input alone until its lines bring something).
TEST (SectionRest, EffectsAtDryPassTheInputAndComeBackEmpty)
{
    struct Case
    {
        const char* on;
        const char* dryWet;
    };
    for (const auto& c : { Case { "delayOn", "delayDryWet" }, Case { "reverbOn", "reverbDryWet" } })
    {
        SCOPED_TRACE (c.on);
        const auto scene = [&c] (bool on)
        {
            const char* dryWet = c.dryWet;
            return Scene { "fx", sceneRate, 0.9, true,
                           { { "NumberOfVoices", 11 }, { "delaySync", 0.0f }, { "delayTime", 0.05f }, { c.on, on ? 1.0f : 0.0f },
                             { dryWet, 0.4f } },
                           [dryWet] (Timeline& t)
                           {
                               t.note (0.0, 1, 45, 100, 0.0);
                               t.note (0.0, 1, 52, 100, 0.0);
                               t.act (0.5, [dryWet] (voicescenes::Player& player, double) { voicescenes::set (player, dryWet, 0.0f); });
                               t.act (0.8, [dryWet] (voicescenes::Player& player, double) { voicescenes::set (player, dryWet, 0.4f); });
                           } };
        };
        const Render with = voicescenes::render<voicescenes::ProcessorPlayer> (scene (true));
        const Render without = voicescenes::render<voicescenes::ProcessorPlayer> (scene (false));

        const size_t dryFrom = blockAt (0.5), back = blockAt (0.8);
        size_t wetBefore = 0, differingDry = 0, differingBack = 0;
        for (size_t i = 0; i < dryFrom; ++i)
            wetBefore += with.left[i] != without.left[i] ? 1u : 0u;
        for (size_t i = dryFrom; i < back; ++i)
            differingDry += with.left[i] != without.left[i] || with.right[i] != without.right[i] ? 1u : 0u;
        for (size_t i = back; i < back + 64; ++i)
            differingBack += with.left[i] != without.left[i] || with.right[i] != without.right[i] ? 1u : 0u;
        EXPECT_GT (wetBefore, 0u); // the effect is heard before
        EXPECT_EQ (differingDry, 0u);
        EXPECT_EQ (differingBack, 0u);
    }
}
