/*
 * Tests the matched state-variable filter design against the analogue magnitudes it follows, for
 * each filter type, up to Nyquist at 48 kHz. It also shows that the bilinear base design misses
 * where the matched design holds, and checks edge values, branches and finite coefficients across
 * extreme settings. designed fills both filter classes' rate and gain fields identically before
 * calling design, and responseDb measures a copy of the result at one frequency.
 */
#include "EqTestSupport.h"
#include "engine/StateVariableFilterMultiChannelHalden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace eqtest;

namespace
{
    constexpr double svfRate = 48000.0;

    /** The analogue prototypes the designs follow. */
    double analogueDb (FLT_TYPE type, double cutoff, double q, double gainDb, double f)
    {
        // s is j·f/cutoff, and A is 10^(gain/40), so A² is the linear gain. At s = j the bell
        // reduces to A², so 12 dB gives A ≈ 1.995 and a peak of 12 dB.
        const std::complex<double> s (0.0, f / cutoff);
        const double A = std::pow (10.0, gainDb / 40.0), sqrtA = std::sqrt (A);
        const auto den = s * s + s / q + 1.0;
        std::complex<double> h;
        switch (type)
        {
            case BELL:      h = (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0); break;
            case LOWSHELF:  h = A * (s * s + (sqrtA / q) * s + A) / (A * s * s + (sqrtA / q) * s + 1.0); break;
            case HIGHSHELF: h = A * (A * s * s + (sqrtA / q) * s + 1.0) / (s * s + (sqrtA / q) * s + A); break;
            case LOWPASS:   h = 1.0 / den; break;
            case HIGHPASS:  h = s * s / den; break;
            case BANDPASS:  h = (s / q) / den; break;
            case NOTCH:     h = (s * s + 1.0) / den; break;
            case ALLPASS:   h = (s * s - s / q + 1.0) / den; break;
            case PEAK:
            case TILT:
            // Types without a prototype count as flat, at 0 dB.
            default:        h = 1.0; break;
        }
        return toDb (std::abs (h));
    }

    template <typename Filter>
    Filter designed (FLT_TYPE type, float cutoff, float q, float gainDb)
    {
        Filter filter;
        filter.sampleRate = filter.matchedSampleRate = (float) svfRate;
        filter.inverseSampleRate = filter.matchedInverseSampleRate = (float) (1.0 / svfRate);
        filter.gainDb = gainDb;
        filter.gainA = std::pow (10.0f, gainDb / 40.0f);
        filter.sqrtGainA = std::sqrt (filter.gainA);
        filter.design (cutoff, q, type);
        return filter;
    }

    template <typename Filter>
    double responseDb (Filter filter, double f)
    {
        // The filter arrives by value, so each measurement starts from the freshly designed state.
        return measuredDb ([&] (std::vector<float>& x) { for (auto& v : x) filter.tick (v); }, f, svfRate);
    }
}

TEST (StateVariableFilter, MatchedDesignFollowsTheAnalogueShapeUpToNyquist)
{
    struct Case { FLT_TYPE type; float cutoff, q, gainDb; double probe, tolerance; };
    // Tolerances widen near Nyquist. For example, the 12 kHz bell probed at 21 kHz is allowed 0.6
    // dB, against 0.05 dB for the 1 kHz bell at its centre.
    const Case cases[] = {
        { BELL, 1000, 1.0f, 12, 1000, 0.05 },   { BELL, 1000, 1.0f, 12, 300, 0.1 },
        { BELL, 12000, 0.7f, 9, 12000, 0.1 },   { BELL, 12000, 0.7f, 9, 21000, 0.6 },
        { BELL, 15000, 4.0f, -18, 15000, 0.2 },
        { LOWSHELF, 200, 0.707f, 6, 20, 0.05 }, { LOWSHELF, 200, 0.707f, 6, 5000, 0.05 },
        { HIGHSHELF, 8000, 0.707f, -9, 20000, 0.5 }, { HIGHSHELF, 8000, 0.707f, -9, 500, 0.05 },
        { LOWPASS, 1000, 0.707f, 0, 1000, 0.05 }, { LOWPASS, 1000, 0.707f, 0, 8000, 1.0 },
        { LOWPASS, 16000, 2.0f, 0, 16000, 0.3 },
        { HIGHPASS, 100, 0.707f, 0, 100, 0.05 }, { HIGHPASS, 100, 0.707f, 0, 25, 0.1 },
        { HIGHPASS, 14000, 0.707f, 0, 7000, 1.5 },
        { BANDPASS, 1000, 2.0f, 0, 1000, 0.05 }, { BANDPASS, 1000, 2.0f, 0, 4000, 0.3 },
        { NOTCH, 1000, 1.0f, 0, 200, 0.05 },    { NOTCH, 1000, 1.0f, 0, 5000, 0.3 },
        { ALLPASS, 3000, 0.7f, 0, 100, 0.01 },  { ALLPASS, 3000, 0.7f, 0, 22000, 0.01 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " at " << c.cutoff << " Hz, probe " << c.probe);
        const auto matched = designed<StateVariableFilterMultiChannelHalden<2>> (c.type, c.cutoff, c.q, c.gainDb);
        EXPECT_NEAR (responseDb (matched, c.probe), analogueDb (c.type, c.cutoff, c.q, c.gainDb, c.probe), c.tolerance);
    }

    // Where the bilinear design cramps toward Nyquist, the matched one does not.
    const double expected = analogueDb (BELL, 12000, 0.7, 9, 21000);
    const auto bilinear = designed<StateVariableFilterMultiChannel<2>> (BELL, 12000, 0.7f, 9);
    // With the same inputs, the bilinear bell misses the analogue value at 21 kHz by more than 2
    // dB.
    EXPECT_GT (std::abs (responseDb (bilinear, 21000) - expected), 2.0);

    const auto notch = designed<StateVariableFilterMultiChannelHalden<2>> (NOTCH, 1000, 1.0f, 0);
    // At its centre frequency the notch must cut by more than 30 dB.
    EXPECT_LT (responseDb (notch, 1000), -30.0);
}

TEST (StateVariableFilter, MatchedDesignEdgeCases)
{
    using Matched = StateVariableFilterMultiChannelHalden<2>;

    const auto flatBell = designed<Matched> (BELL, 1000, 1.0f, 0);
    // At 0 dB gain the bell is flat: m0 + m2 = 1, with 0 dB at 20 Hz, 1 kHz and 23 kHz.
    EXPECT_NEAR (flatBell.m0 + flatBell.m2, 1.0, 1e-6);
    for (double f : { 20.0, 1000.0, 23000.0 })
        EXPECT_NEAR (responseDb (flatBell, f), 0.0, 1e-3);

    // 1.9952623 is 10^(6/20), so the 6 dB low shelf must give its full gain at 1 Hz.
    EXPECT_NEAR (responseDb (designed<Matched> (LOWSHELF, 200, 0.707f, 6), 1.0), 20.0 * std::log10 (1.9952623), 0.01);
    const auto lowPass = designed<Matched> (LOWPASS, 5000, 0.707f, 0);
    EXPECT_NEAR (responseDb (lowPass, 1.0), 0.0, 1e-3);
    EXPECT_GT (responseDb (lowPass, 24000.0), -60.0); // no forced zero at Nyquist

    // Cutoffs at and above half the rate take the other branch and stay finite.
    for (float cutoff : { 24000.0f, 30000.0f })
    {
        // 24000 Hz is exactly half of 48 kHz.
        const auto f = designed<Matched> (BELL, cutoff, 1.0f, 6);
        EXPECT_TRUE (std::isfinite (f.g) && std::isfinite (f.k) && std::isfinite (f.m1)) << cutoff;
    }

    // PEAK has no matched form and uses the base design.
    const auto peak = designed<Matched> (PEAK, 2000, 2.0f, 0);
    const auto basePeak = designed<StateVariableFilterMultiChannel<2>> (PEAK, 2000, 2.0f, 0);
    // PEAK keeps the base design's g, and its m2 is exactly -2.
    EXPECT_EQ (peak.g, basePeak.g);
    EXPECT_EQ (peak.m2, -2.0);

    // Tilt: -gain at DC, +gain on top.
    const auto tilt = designed<Matched> (TILT, 1000, 0.707f, 6);
    EXPECT_NEAR (responseDb (tilt, 2.0), -6.0, 0.1);
    EXPECT_NEAR (responseDb (tilt, 23000.0), 6.0, 0.2);
}

TEST (StateVariableFilter, NoNonFiniteCoefficientsAtExtremes)
{
    using Matched = StateVariableFilterMultiChannelHalden<2>;
    // For each type, 4 cutoffs × 3 Qs × 3 gains, from zero cutoff up to twice the rate. After 64
    // ticks each filter's coefficients must all be finite; the output is not checked.
    for (int type = BELL; type <= TILT; ++type)
        for (float cutoff : { 0.0f, 10.0f, 30000.0f, 96000.0f })
            for (float q : { 1.0e-5f, 0.025f, 40.0f })
                for (float gain : { -36.0f, 0.0f, 36.0f })
                {
                    auto f = designed<Matched> ((FLT_TYPE) type, cutoff, q, gain);
                    float x = 1.0f;
                    for (int i = 0; i < 64; ++i)
                        f.tick (x);
                    EXPECT_TRUE (std::isfinite (f.g) && std::isfinite (f.k) && std::isfinite (f.m0)
                                 && std::isfinite (f.m1) && std::isfinite (f.m2))
                        << type << " " << cutoff << " " << q << " " << gain;
                }
}
