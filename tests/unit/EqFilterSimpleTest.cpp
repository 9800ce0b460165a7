/*
 * Unit tests for EqFilterSimple and EqSvfGainLUT. Bands are built with makeBand and fed to the
 * filter. Impulses are run through processBuffer and the measured gain is compared three ways:
 * against Butterworth formulas, against the filter's own getMagnitudeInDecibel, and against the
 * stage Qs from calculateQValuesForSetting. Further tests cover when an edit marked by the dirty
 * flag is consumed, the per-sample smoothing and fade state of process, the dynamic path with and
 * without a gain buffer, and the gain table's size, interpolation and clamping.
 */
#include "engine/EqFilterSimple.h"
#include "engine/EqSvfGainLUT.h"
#include "EqTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace eqtest;

namespace
{
    constexpr float testRate = 48000.0f;

    // Sets every field through its setter and switches the band on and enabled, so the filter
    // treats it as an active band with a pending edit.
    EqSetting makeBand (EqSetting::Type type, float frequency, float q, float gain, int dbOctave)
    {
        EqSetting band;
        band.setType (type);
        band.setFrequency (frequency);
        band.setQ (q);
        band.setGain (gain);
        band.setDbOctave (dbOctave);
        band.setOn (true);
        band.setEnabled (true);
        return band;
    }

    /** Impulse response through the block path, after a first block has taken the edit. */
    double blockResponseDb (EqFilterSimple& filter, double f)
    {
        // The 64 silent samples let the filter consume the pending edit before measuring. reset
        // then clears the states, so the impulse starts from zero on the new design rather than on
        // the previous one.
        std::vector<float> settle (64, 0.0f);
        filter.processBuffer (settle.data(), (int) settle.size());
        filter.reset();
        return measuredDb ([&] (std::vector<float>& x) { filter.processBuffer (x.data(), (int) x.size()); }, f, testRate);
    }

    // Butterworth magnitude squared is 1 / (1 + ratio^(2n)). For n = 2 at f = cutoff this gives
    // -10·log10(2) = -3.01 dB, the value the cutoff checks expect.
    double butterworthDb (bool highPass, int order, double cutoff, double f)
    {
        const double ratio = highPass ? cutoff / f : f / cutoff;
        return -10.0 * std::log10 (1.0 + std::pow (ratio, 2.0 * order));
    }
}

TEST (EqFilterSimple, StageQsFollowTheSlopeAndTypeRules)
{
    // Each case fixes the per-stage Q list for one type and slope. A Bell repeats the user Q on
    // every stage, while a cut type at Q 1/√2 gets the Butterworth pole Qs of its order.
    struct Case { EqSetting::Type type; int dbOctave; float q; std::vector<float> expected; };
    const Case cases[] = {
        { EqSetting::HighPass, 2, 0.70710677f, { 0.517638f, 0.707107f, 1.931852f } },
        { EqSetting::HighPass, 1, 0.5f, { 0.541196f, 0.96215f } },
        { EqSetting::LowShelf, 0, 2.0f, { 0.8135408f } },
        { EqSetting::Bell, 3, 1.3f, { 1.3f, 1.3f, 1.3f, 1.3f } },
        { EqSetting::LowPass, 9, 0.9f, { 0.9f } }, // a slope outside the table counts as one stage
    };

    for (const auto& c : cases)
    {
        auto band = makeBand (c.type, 1000, c.q, 0, c.dbOctave);
        // Also writes the raw field, so the slope passed in is exactly c.dbOctave whatever the
        // setter does with an out-of-table value.
        band.dbOctave = c.dbOctave;
        // Zero-filled so that stages past the expected count hold a known value; only the first
        // expected.size() entries are checked.
        float stageQ[8] {};
        EqFilterSimple::calculateQValuesForSetting (band, stageQ, c.q);
        for (size_t j = 0; j < c.expected.size(); ++j)
            EXPECT_NEAR (stageQ[j], c.expected[j], 1e-4f) << "type " << c.type << " slope " << c.dbOctave << " stage " << j;
    }

    // With crossoverFilter set, the last of the four stages at slope 3 gets its own fixed Q
    // instead of the slope's usual value.
    auto crossover = makeBand (EqSetting::HighPass, 1000, 0.7f, 0, 3);
    crossover.crossoverFilter = true;
    float stageQ[8] {};
    EqFilterSimple::calculateQValuesForSetting (crossover, stageQ, 0.7f);
    EXPECT_FLOAT_EQ (stageQ[3], 1.307f);
}

TEST (EqFilterSimple, BlockResponseMatchesTheDesignedCurves)
{
    // Cut filters with every slope against Butterworth of order 2 x stages.
    const int stages[] = { 1, 2, 3, 4, 6, 8 };
    // The slope index selects from stages, so slope 5 means 8 stages and a 16th-order Butterworth
    // reference.
    for (int slope = 0; slope <= 5; ++slope)
        for (auto type : { EqSetting::HighPass, EqSetting::LowPass })
        {
            auto band = makeBand (type, 1000, 0.70710677f, 0, slope);
            EqFilterSimple filter (band);
            filter.setSampleRate (testRate);
            // Probes sit in the stop band where slopes differ. For slope 0 high pass: ratio
            // 1000/700 = 1.4286, ratio^4 = 4.165, giving -10·log10(5.165) = -7.13 dB.
            const double probe = type == EqSetting::HighPass ? 700.0 : 1400.0;
            const double measured = blockResponseDb (filter, probe);
            SCOPED_TRACE (testing::Message() << "type " << type << " slope " << slope);
            EXPECT_NEAR (measured, butterworthDb (type == EqSetting::HighPass, 2 * stages[slope], 1000, probe), 0.25);
            // The display curve must agree with the processed signal to 0.01 dB, not merely with
            // the ideal formula.
            EXPECT_NEAR (measured, displayToDb (filter.getMagnitudeInDecibel ((float) probe)), 0.01);
            // blockResponseDb settles and resets on its own, so the same filter can be measured
            // again here.
            EXPECT_NEAR (blockResponseDb (filter, 1000.0), -3.01, 0.1);
        }

    // Gain types: the stages share the gain; display and processing agree.
    struct Case { EqSetting::Type type; float frequency, q, gain; int slope; double probe, expected, tolerance; };
    // Shelf and tilt probes lie far past the corner (15 Hz, 23 kHz, 20 kHz), where the full gain
    // is reached. The notch is probed an octave above its centre.
    const Case cases[] = {
        { EqSetting::Bell, 1000, 1.0f, 12, 3, 1000, 12, 0.05 },
        { EqSetting::Bell, 15000, 2.0f, -10, 0, 15000, -10, 0.05 },
        { EqSetting::LowShelf, 100, 0.707f, 8, 1, 15, 8, 0.1 },
        { EqSetting::HighShelf, 12000, 0.707f, -6, 2, 23000, -6, 0.2 },
        { EqSetting::Tilt, 1000, 0.707f, 4, 0, 20000, 4, 0.3 },
        { EqSetting::BandPass, 2000, 3.0f, 0, 0, 2000, 0, 0.05 },
        { EqSetting::Notch, 60, 5.0f, 0, 1, 120, -0.15, 0.05 },
        { EqSetting::AllPass, 500, 0.7f, 0, 4, 8000, 0, 0.01 },
    };
    for (const auto& c : cases)
    {
        auto band = makeBand (c.type, c.frequency, c.q, c.gain, c.slope);
        EqFilterSimple filter (band);
        filter.setSampleRate (testRate);
        const double measured = blockResponseDb (filter, c.probe);
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.frequency);
        EXPECT_NEAR (measured, c.expected, c.tolerance);
        EXPECT_NEAR (measured, displayToDb (filter.getMagnitudeInDecibel ((float) c.probe)), 0.01);
    }

    auto notchBand = makeBand (EqSetting::Notch, 60, 5.0f, 0, 1);
    EqFilterSimple notch (notchBand);
    notch.setSampleRate (testRate);
    // At its exact centre the notch must go deeper than -60 dB.
    EXPECT_LT (blockResponseDb (notch, 60.0), -60.0);

    auto flat = makeBand (EqSetting::Bell, 1000, 1.0f, 0, 0);
    EqFilterSimple flatFilter (flat);
    // Designs directly without a sample rate; a 0 dB bell must then be flat to 1e-4 dB across the
    // audible range.
    flatFilter.updateSettingsDirectViewEq (0.0f);
    for (float f : { 20.0f, 1000.0f, 20000.0f })
        EXPECT_NEAR (flatFilter.getMagnitudeInDecibel (f), 0.0f, 1e-4f);
}

TEST (EqFilterSimple, BlockEditsApplyOnceAndSurviveTinyBlocks)
{
    auto band = makeBand (EqSetting::Bell, 1000, 1.0f, 12, 0);
    EqFilterSimple filter (band);
    filter.setSampleRate (testRate);

    // An empty block leaves the edit pending.
    filter.processBuffer (nullptr, nullptr, 0);
    // A zero-length block with a valid pointer must behave like the null-pointer stereo call and
    // keep dirty set.
    float none[1] {};
    filter.processBuffer (none, 0);
    EXPECT_TRUE (band.dirty.load());

    // A one-sample block takes the edit and lands on the new design.
    float one = 0.5f;
    // A single sample is enough for the filter to take the edit and redesign.
    filter.processBuffer (&one, 1);
    EXPECT_FALSE (band.dirty.load());
    EXPECT_TRUE (std::isfinite (one));
    EXPECT_NEAR (displayToDb (filter.getMagnitudeInDecibel (1000)), 12.0, 0.05);
}

TEST (EqFilterSimple, SampleBySampleSmoothingRestartsOnStructuralChanges)
{
    auto band = makeBand (EqSetting::LowPass, 2000, 0.707f, 0, 1);
    EqFilterSimple filter (band);
    filter.setSampleRate (testRate);

    float l = 1.0f, r = 1.0f;
    // 4800 samples is 100 ms at 48 kHz, long enough for the frequency smoother to land exactly on
    // 2000 Hz.
    for (int i = 0; i < 4800; ++i)
    {
        l = r = 1.0f;
        filter.process (l, r);
    }
    EXPECT_NEAR (l, 1.0f, 1e-3f); // DC passes the low pass once settled
    EXPECT_FLOAT_EQ (filter.frequencySmoother.current, 2000.0f);

    // Switching to a high pass clears the states, fades in over 10 ms and glides the gain from 0 dB.
    band.setType (EqSetting::HighPass);
    l = r = 1.0f;
    filter.process (l, r);
    // After one sample the fade equals 100/48000 = 1/480, one step of a 480-sample (10 ms) ramp.
    EXPECT_NEAR (filter.fade, 100.0f / testRate, 1e-6f);
    // Cleared states and a fade near zero keep the first output close to silence.
    EXPECT_LT (std::abs (l), 0.01f);
    // 480 further steps push the fade past 1, so it must be clamped to exactly 1.
    for (int i = 0; i < 480; ++i)
    {
        l = r = 1.0f;
        filter.process (l, r);
    }
    EXPECT_EQ (filter.fade, 1.0f);

    // A band switched off and on again starts from cleared states at its targets.
    band.setEnabled (false);
    l = 0.25f;
    filter.process (l, r);
    // A disabled band passes the sample untouched and drops initialised. On re-enable the smoother
    // therefore jumps to 500 Hz instead of gliding.
    EXPECT_EQ (l, 0.25f);
    EXPECT_FALSE (filter.initialised);
    band.setFrequency (500.0f);
    band.setEnabled (true);
    filter.process (l, r);
    EXPECT_EQ (filter.frequencySmoother.current, 500.0f);

    // cutBypass on a cut type: the signal passes unchanged.
    band.cutBypass = true;
    l = r = 0.75f;
    filter.process (l, r);
    EXPECT_EQ (l, 0.75f);
}

TEST (EqFilterSimple, DynamicsWithoutAGainBufferRunAsPlainGain)
{
    auto plainBand = makeBand (EqSetting::Bell, 800, 1.0f, 6, 1);
    auto dynamicBand = plainBand;
    dynamicBand.setDynamicEnabled (true);
    dynamicBand.setDynamicRange (-12.0f);

    EqFilterSimple plain (plainBand), dynamic (dynamicBand);
    std::vector<float> a (512), b;
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = std::sin ((float) i * 0.1f);
    b = a;
    plain.processBuffer (a.data(), (int) a.size());
    dynamic.processBuffer (b.data(), (int) b.size());
    // Without a gain buffer the dynamic band must match the plain one bit for bit.
    EXPECT_EQ (a, b);

    // With a gain buffer of zero offsets the tables reproduce the plain design.
    std::vector<float> offsets (512, 0.0f);
    EqFilterSimple tabled (dynamicBand);
    tabled.setGainBuffer (offsets.data());
    EqFilterSimple reference (plainBand);
    std::vector<float> c (512, 0.0f), d (512, 0.0f);
    c[0] = d[0] = 1.0f;
    // Both bands are marked dirty so each filter designs on its first block. The second impulse is
    // compared after that, carrying the same tail in both filters.
    dynamicBand.dirty = true;
    plainBand.dirty = true;
    tabled.processBuffer (c.data(), 512);
    reference.processBuffer (d.data(), 512);
    c.assign (512, 0.0f);
    d.assign (512, 0.0f);
    c[0] = d[0] = 1.0f;
    tabled.processBuffer (c.data(), 512);
    reference.processBuffer (d.data(), 512);
    for (size_t i = 0; i < c.size(); ++i)
        ASSERT_NEAR (c[i], d[i], 1e-5f) << i;
}

TEST (EqSvfGainLUT, EntriesAndInterpolation)
{
    EqSvfGainLUT<StateVariableFilterMultiChannelHalden<2>> table;
    table.setSampleRate (48000.0f);
    EXPECT_FALSE (table.hasData());

    // A 0 to 6 dB range in half-decibel steps gives 6/0.5 + 1 = 13 entries.
    table.buildTable (1000.0f, 1.0f, BELL, 0.0f, 6.0f);
    EXPECT_EQ (table.entryCount, 13);
    // 3.25 dB lies halfway between entry 6 (3.0 dB) and entry 7 (3.5 dB), so each gets weight 0.5.
    const auto mixed = table.sample (0.0f, 3.25f);
    EXPECT_NEAR (mixed.m1, 0.5 * (table.entries[6].m1 + table.entries[7].m1), 1e-12);
    // Gains outside the range clamp to the first or last entry.
    EXPECT_EQ (table.sample (0.0f, -10.0f).m1, table.entries[0].m1);
    EXPECT_EQ (table.sample (0.0f, 99.0f).m1, table.entries[12].m1);

    // A cut range builds upward instead of leaving the table empty.
    table.buildTable (1000.0f, 1.0f, BELL, 0.0f, -12.0f);
    // A -12 dB range starts the table at -12 and counts up to 0: 12/0.5 + 1 = 25 entries.
    EXPECT_EQ (table.entryCount, 25);
    EXPECT_EQ (table.minGainDb, -12.0);
    // A NaN first argument must still give a finite coefficient.
    EXPECT_TRUE (std::isfinite (table.sample (std::nanf (""), 0.0f).m1));
}
