// One voice and the voice manager rendered without a host: pitch, idle skip,
// envelopes on the control-rate grid, filter, stability at extremes.

#include "VoiceTestSupport.h"
#include "engine/voice/EnvelopeControlRate.h"
#include "engine/voice/FilterHandler.h"

#include <numbers>

#include <gtest/gtest.h>

using namespace kivtest;

TEST (Voice, SustainedNotePitchAtCommonRates)
{
    // At each rate the first 0.2 s is rendered and dropped so the attack settles, then one full
    // second is measured.
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        VoiceRig rig (rate);
        rig.manager.setNoteOn (1, 69, 1.0f);
        rig.render ((int) (rate * 0.2f));
        const double f = frequencyOf (rig.render ((int) rate), rate);
        EXPECT_NEAR (cents (f, 220.0), 0.0, 1.0) << rate; // 16' range sounds an octave down
    }

    VoiceRig rig;
    rig.paramHelper.dco1Range = rig.paramHelper.dco2Range = 1.0f; // 8'
    rig.manager.setNoteOn (1, 69, 1.0f);
    // 9600 samples are 0.2 s at the rig's default 48 kHz, dropped before measuring one second at
    // written pitch, 440 Hz.
    rig.render (9600);
    EXPECT_NEAR (cents (frequencyOf (rig.render (48000), 48000.0), 440.0), 0.0, 1.0);
}

TEST (Voice, IdleSkipAfterTwoSecondsOfSilence)
{
    VoiceRig rig (44100.0f);
    auto& v = *rig.manager.voices[0];
    rig.manager.setNoteOn (1, 60, 1.0f);
    rig.render (4410);
    rig.manager.setNoteOff (60);
    rig.render (4410); // release 0 finishes within a few ticks

    // Skipping can only begin once envelope 1 has finished, so this precondition guards the count
    // below.
    ASSERT_TRUE (v.envelopes.envelope1.isFinished());
    int processed = 0;
    // 88200 samples are two seconds at 44.1 kHz, plus 1200 more; process returns true only for a
    // sample it rendered.
    for (int i = 0; i < 88200 + 1200; ++i)
    {
        float l = 0.0f, r = 0.0f;
        processed += v.process (l, r) ? 1 : 0;
    }
    // At most 88200 / 12 = 7350 rendered samples are allowed over that span, so the voice must be
    // skipping most of the time.
    EXPECT_LE (processed, 88200 / 12);
    float l = 0.0f, r = 0.0f;
    // Once idle, each of the next 24 calls renders nothing.
    for (int i = 0; i < 24; ++i)
        EXPECT_FALSE (v.process (l, r));
}

TEST (Envelope, GateAndAttackSteps)
{
    EnvelopeControlRate gate;
    gate.sustain = 255;
    gate.sustainLevel = 255 * 256;
    gate.start (true);
    // With zero for the first three times, one tick takes the gate from start to full output 255,
    // and the next enters sustain.
    gate.egTick (0, 0, 0, 1, true);
    EXPECT_EQ (gate.output(), 255);
    gate.egTick (0, 0, 0, 1, true);
    EXPECT_EQ (gate.state, EnvelopeControlRate::sustainState);
    // Release is forced by setting the state directly; the level needs a second tick to reach 0,
    // and reaching 0 marks the envelope finished.
    gate.state = EnvelopeControlRate::releaseState;
    gate.egTick (0, 0, 0, 1, false);
    EXPECT_GT (gate.level, 0);
    gate.egTick (0, 0, 0, 1, false);
    EXPECT_EQ (gate.level, 0);
    EXPECT_EQ (gate.state, EnvelopeControlRate::finishedState);

    // Sustain 0 decays to 0 and stays in the sustain stage.
    EnvelopeControlRate e;
    e.sustain = 0;
    e.sustainLevel = 0;
    e.start (true);
    // Bounded at 2000 ticks so a decay that never reaches sustain fails the check below instead of
    // hanging.
    for (int i = 0; i < 2000 && e.state != EnvelopeControlRate::sustainState; ++i)
        e.egTick (0.0, 0.2, 0.0, 0.0, true);
    EXPECT_EQ (e.state, EnvelopeControlRate::sustainState);
    EXPECT_EQ (e.level, 0);
}

TEST (Envelope, OutputsChangeOnlyOnTheControlGrid)
{
    VoiceRig rig (44100.0f);
    rig.paramHelper.env1.attack = 0.6;
    auto& env = rig.manager.voices[0]->envelopes;
    rig.manager.setNoteOn (1, 60, 1.0f);

    float last = -1.0f;
    std::vector<int> changes;
    for (int i = 0; i < 44100; ++i)
    {
        rig.render (1);
        if (env.env1Value != last)
            changes.push_back (i);
        last = env.env1Value;
    }
    ASSERT_GT (changes.size(), 10u);
    // At 172 Hz a control tick is 44100 / 172 = 256.4 samples, so period is 257 and a gap may be
    // 256 when the fraction carries.
    const int period = (int) std::ceil (44100.0 / 172.0);
    // The gap between the first two changes is exempt; every later gap must sit on the grid.
    for (size_t i = 2; i < changes.size(); ++i)
    {
        const int gap = changes[i] - changes[i - 1];
        EXPECT_TRUE (gap == period || gap == period - 1) << gap;
    }
}

TEST (Voice, NoNanAtParameterExtremes)
{
    VoiceRig rig;
    auto& p = rig.paramHelper;
    p.vcfResonance = 1.0f;
    p.vcfResoBoost = true;
    p.vcfCutoff = 1.0f;
    p.vcfEnv = 1.0f;
    p.vcfKeyFollow = 1.0f;
    p.assignMode = 5;
    p.unisonSpread = 1.0f;
    p.unisonDetune = 1.0f;
    p.dco2CrossMod = 2;
    // Every range, octave, tune and bend offset is at its top, so note 127 pushes oscillators and
    // filter to one end and note 0 to the other.
    p.dco1Range = p.dco2Range = 3.0f;
    p.octave = 2.0f;
    p.dco1Tune = p.dco2Tune = 12.0f;
    p.pitchWheel = 1.0f;
    p.bendRange = 12.0f;

    for (int wave = 0; wave < 4; ++wave)
    {
        p.dco1Waveform = p.dco2Waveform = wave;
        rig.manager.setNoteOn (1, 127, 1.0f);
        rig.manager.setNoteOn (1, 0, 1.0f);
        // 24000 samples are half a second at 48 kHz; a sample that is not finite or reaches 100 in
        // magnitude fails.
        for (float x : rig.render (24000))
            ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 100.0f) << wave;
    }
}

TEST (VoiceFilter, FallsTwentyFourDbPerOctaveAboveTheCorner)
{
    // A sine far above the corner keeps the stages linear and well above their noise.
    const double rate = 48000.0;
    // Inverts f = 440 * 2^(c * 10.583334 - 7): log2(250 / 440) = -0.816, plus 7 is 6.184, over
    // 10.583334 gives corner ≈ 0.584.
    const float corner = (std::log2 (250.0f / 440.0f) + 7.0f) / 10.583334f; // 250 Hz
    // With corner 0.584, resonance is 0.63 - 0.028 ≈ 0.602.
    const float resonance = 0.63f - 0.048f * corner;

    const auto gainDb = [&] (double f)
    {
        std::srand (1); // the stages' noise seeds come from rand(): same noise whatever ran before
        FilterHandler filter;
        filter.setSampleRate ((float) rate);
        const int n = (int) rate;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            // k counts half-samples, so each output sample is fed two input points of the sine
            // taken at twice the rate.
            const auto at = [&] (int k) { return 0.2f * (float) std::sin (std::numbers::pi * f * k / rate); };
            const float s0 = at (2 * i), s1 = at (2 * i + 1);
            float a, b;
            filter.process (s0, s1, s0, s1, corner, resonance, 0.0f, false, a, b);
            // Only the second half is summed, leaving out the start-up transient; re and im form a
            // single-bin Fourier sum at f.
            if (i >= n / 2)
            {
                const double w = 2.0 * std::numbers::pi * f * i / rate;
                re += a * std::cos (w);
                im += a * std::sin (w);
            }
        }
        // A single bin's amplitude is 2 * |sum| / N over the N = n - n / 2 samples summed;
        // dividing by the input amplitude 0.2 gives the gain in dB.
        const double amplitude = 2.0 * std::sqrt (re * re + im * im) / (n - n / 2);
        return 20.0 * std::log10 (amplitude / 0.2);
    };

    // Two octaves from 1 kHz: by 8 kHz the reading sinks into the stages' own noise.
    const double at1k = gainDb (1000.0), at2k = gainDb (2000.0), at4k = gainDb (4000.0);
    // Each octave above the corner must lose 24 dB, within 1.5 dB.
    EXPECT_NEAR (at1k - at2k, 24.0, 1.5);
    EXPECT_NEAR (at2k - at4k, 24.0, 1.5);
    EXPECT_LT (at2k, -60.0);
}
