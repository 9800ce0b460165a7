// The oscillator sections in lanes against twelve scalar sections: every
// active lane must give its scalar section's bits, sample for sample, with
// and without the AVX path, on the lone lane's path, one sample or a pair per
// call, and two sections at other pitches side by side in one call.

#include "engine/ParamHelper.h"
#include "engine/voice/Dco.h"
#include "engine/voice/DcoLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr int voices = lanes::voices;

    struct Mismatch
    {
        int sample = -1, lane = -1, section = 0;
        float scalar = 0.0f, lanes = 0.0f;
    };

    enum class Calls { single, pairs, twoSections, twoSummed };

    // Pitches sweep (some lanes hold still, some leave the increment's range),
    // lanes go idle and come back, notes restart with new phases. In pairs,
    // the section computes two samples with the same inputs per call; with two
    // sections, the second one runs a little off the first one's pitches in
    // the same call (its lanes against twelve scalar sections of its own), and
    // summed, both run off the pitches and their outputs come as one sum.
    Mismatch firstMismatch (ParamHelper& p, int samples, Calls calls)
    {
        const bool pairs = calls != Calls::single, summed = calls == Calls::twoSummed;
        const int sections = calls == Calls::twoSections || summed ? 2 : 1;
        std::vector<std::unique_ptr<Dco>> scalar; // section s's lane v at s * voices + v
        for (int v = 0; v < sections * voices; ++v)
        {
            scalar.push_back (std::make_unique<Dco> (p));
            scalar.back()->setSampleRate (88200.0f);
        }
        std::vector<DcoLanes> sectionList; // side by side in one array, as the voices' sections are
        sectionList.reserve (2);
        DcoLanes* section[2] {};
        for (int s = 0; s < sections; ++s)
        {
            section[s] = &sectionList.emplace_back (p);
            section[s]->setSampleRate (88200.0f);
            for (int v = 0; v < voices; ++v)
                section[s]->loadLane (v, *scalar[(size_t) (s * voices + v)]);
        }
        const float shifts[2][2][2] { { { 0.0f, 0.0f }, { 0.37f, -0.21f } }, { { -0.13f, -0.13f }, { 0.37f, 0.37f } } };
        const auto& detune = shifts[summed ? 1 : 0]; // [section][pitch]

        uint32_t seed = 1;
        const auto random = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
        int active = lanes::allVoices;
        int lone = 0;
        lanes::Fv pitch1, pitch2, mix1, mix2, out[2], second[2];
        for (int i = 0; i < samples; ++i)
        {
            if (pairs && i % 2 == 1)
            {
                out[0] = second[0]; // the pair's second sample
                out[1] = second[1];
            }
            else
            {
                if (sections == 2 && i % 2100 == 100)
                {
                    // The second section runs a few pairs alone, with every lane or with other lanes (as a
                    // unison copy that was off): from here on the two sections' delay rings differ in step
                    // (the first time while every lane of both still steps on its ring's shared index).
                    const int own = (i / 2100) % 2 == 0 ? lanes::allVoices : (active ^ 0x5a5) | 2;
                    for (int k = 0; k < 6; ++k)
                    {
                        lanes::Fv x[2];
                        section[1]->processPair (x[0], x[1], pitch1 + detune[1][0], pitch2 + detune[1][1], mix1, mix2,
                                                 lanes::Mv::fromBits (own));
                        for (int v = 0; v < voices; ++v)
                            for (int j = 0; j < 2 && ((own >> v) & 1) != 0; ++j)
                            {
                                float expected = 0.0f;
                                scalar[(size_t) (voices + v)]->process (expected, pitch1.get (v) + detune[1][0],
                                                                        pitch2.get (v) + detune[1][1], mix1.get (v), mix2.get (v));
                                if (std::bit_cast<uint32_t> (expected) != std::bit_cast<uint32_t> (x[j].get (v)))
                                    return { i, v, 1, expected, x[j].get (v) };
                            }
                    }
                }
                if (i % 700 == 350)
                {
                    // Every other time the sounding voices sit in one group of four (that group alone is computed).
                    const int r = (int) random();
                    active = (i / 700) % 2 == 0 ? (r & lanes::allVoices) | 1 : ((r & 15) | 1) << (4 * ((i / 1400) % lanes::groups));
                }
                if (i % 2100 == 0)
                    active = lanes::allVoices;
                if (i % 2100 == 1050)
                {
                    // A lone voice (its lane alone is computed); now and then another one runs a sample or
                    // a few with it, or it goes idle for a while and comes back.
                    active = 1 << (int) (random() % voices);
                    lone = active;
                }
                if (lone != 0 && i % 2100 > 1050)
                {
                    const int step = i % 97;
                    if (step == 5 || step == 40 || step == 41)
                        active = lone | 1 << (int) (random() % voices);
                    else if (step > 60 && step < 70)
                        active = 1 << ((__builtin_ctz ((unsigned) lone) + 5) % voices);
                    else
                        active = lone;
                }
                if (i % 300 == 0)
                {
                    const int v = (int) (random() % voices);
                    const float phase1 = (float) (random() % 1000u) * 0.001f, phase2 = (float) (random() % 1000u) * 0.001f;
                    for (int s = 0; s < sections; ++s)
                    {
                        scalar[(size_t) (s * voices + v)]->noteStarted = true;
                        scalar[(size_t) (s * voices + v)]->setPhases (phase1, phase2);
                        section[s]->startNote (v);
                        section[s]->setPhases (v, phase1, phase2);
                    }
                }

                for (int v = 0; v < voices; ++v)
                {
                    const float sweep = v % 3 == 0 ? 0.0f : (float) (i % 4000) * 0.01f * (float) (v % 4);
                    pitch1.set (v, 10.0f + 9.0f * (float) v + sweep);
                    pitch2.set (v, 17.0f + 8.5f * (float) v - 0.5f * sweep);
                    mix1.set (v, 0.1f * (float) (v % 7));
                    mix2.set (v, 0.9f - 0.05f * (float) v);
                }

                const lanes::Mv on = lanes::Mv::fromBits (active);
                if (summed)
                    section[0]->processPairSum (*section[1], out[0], second[0], pitch1, pitch2, detune[0][0], detune[1][0], mix1,
                                                mix2, on);
                else if (calls == Calls::twoSections)
                    section[0]->processPairs (*section[1], out[0], second[0], out[1], second[1], pitch1, pitch2,
                                              pitch1 + detune[1][0], pitch2 + detune[1][1], mix1, mix2, on);
                else if (pairs)
                    section[0]->processPair (out[0], second[0], pitch1, pitch2, mix1, mix2, on);
                else
                    section[0]->process (out[0], pitch1, pitch2, mix1, mix2, on);
            }
            for (int v = 0; v < voices; ++v)
            {
                if (((active >> v) & 1) == 0)
                    continue;
                float expected[2] {};
                for (int s = 0; s < sections; ++s)
                    scalar[(size_t) (s * voices + v)]->process (expected[s], pitch1.get (v) + detune[s][0],
                                                                pitch2.get (v) + detune[s][1], mix1.get (v), mix2.get (v));
                if (summed)
                    expected[0] += expected[1];
                for (int s = 0; s < (summed ? 1 : sections); ++s)
                    if (std::bit_cast<uint32_t> (expected[s]) != std::bit_cast<uint32_t> (out[s].get (v)))
                        return { i, v, s, expected[s], out[s].get (v) };
            }
        }
        return {};
    }

    struct AvxGuard
    {
        ~AvxGuard()
        {
            DcoLanes::useAvx (true);
            DcoLanes::useLone (true);
        }
    };
}

TEST (DcoLanes, EveryLaneGivesTheScalarSectionsBitsOnBothPaths)
{
    const AvxGuard restore;
    const bool haveAvx = DcoLanes::useAvx (true);
    for (const int path : { 0, 1, 2 })
    {
        // The SSE2 and AVX group paths, and the lone lane's path (a voice sounding alone).
        const bool avx = path == 1;
        if (avx && ! haveAvx)
            continue;
        DcoLanes::useAvx (avx || (path == 2 && haveAvx));
        DcoLanes::useLone (path == 2);
        const char* const name = path == 0 ? "SSE2" : (path == 1 ? "AVX" : "lone lane");
        // Every waveform pair under every cross-modulation mode (sync, ring).
        for (int crossMod = 0; crossMod < 4; ++crossMod)
            for (int wave1 = 0; wave1 < 4; ++wave1)
                for (int wave2 = 0; wave2 < 4; ++wave2)
                {
                    ParamHelper p;
                    p.dco1Waveform = wave1;
                    p.dco2Waveform = wave2;
                    p.dco2CrossMod = crossMod;
                    p.drift = 0.7f;
                    for (const Calls calls : { Calls::single, Calls::pairs, Calls::twoSections, Calls::twoSummed })
                    {
                        const Mismatch m = firstMismatch (p, 6000, calls);
                        const char* const how = calls == Calls::single ? ""
                                                : calls == Calls::pairs ? ", pairs"
                                                : calls == Calls::twoSections ? ", two sections" : ", two sections summed";
                        EXPECT_EQ (m.sample, -1) << name << how << " waves " << wave1 << "/" << wave2 << " cross-mod "
                                                 << crossMod << ": section " << m.section << " lane " << m.lane << " gives "
                                                 << m.lanes << ", the scalar section " << m.scalar;
                    }
                }
    }
}
