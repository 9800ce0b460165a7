/*
 * Tests the reverb's feedback delay network on its own and then the engine as driven through a
 * KivCore's parameters. The network tests cover line lengths per rate, the modulators' bouncing
 * phase, and fast sine and cosine, and they require the vector and AVX forms to reproduce the
 * scalar bits exactly. The engine tests cover bypass, the dry/wet law, pre-delay length, tone
 * corners, decay against size, long-tail stability, reset on switching off and on, and the
 * fallback for unusable sample rates. Each tail is rendered after re-initializing the engine, so
 * it starts from an empty network.
 */
#include "KivCoreInternals.h"
#include "FxTestSupport.h"

#include "effects/ReverbEngine.h"

#include <cstring>
#include <limits>

using namespace fxtest;

namespace
{
    // Every engine test runs at 44.1 kHz, and every conversion between seconds and samples below
    // uses this rate.
    constexpr float reverbRate = 44100.0f;

    // core is declared first, so it already exists when the params and reverb references bind to
    // it.
    struct ReverbFixture : testing::Test
    {
        KivCore core;
        Params& params = core.getParams();
        ReverbEngine& reverb = KivCoreInternals::reverbEngine (core);

        void SetUp() override
        {
            // Switched on, fully wet and with zero pre-delay, so the output holds only the
            // network's response.
            setReal (params, paramReverbOn, 1.0f);
            setReal (params, paramReverbDryWet, 1.0f); // tail only
            setReal (params, paramReverbDelay, 0.0f);
            reverb.initialize (reverbRate);
        }

        /** Left output for a burst of low noise, then silence. */
        std::vector<float> tail (float size, float seconds, float tone = 0.5f)
        {
            setReal (params, paramReverbSize, size);
            setReal (params, paramReverbTone, tone);
            reverb.initialize (reverbRate);
            Stereo s ((size_t) (seconds * reverbRate));
            juce::Random random (3);
            // 4410 samples, or 0.1 s, of noise in ±0.5 from seed 3. Every call therefore feeds the
            // same burst, and seconds must cover at least 0.1 s.
            for (size_t i = 0; i < 4410; ++i)
            {
                s.left[i] = random.nextFloat() - 0.5f;
                s.right[i] = random.nextFloat() - 0.5f;
            }
            run (reverb, s);
            return s.left;
        }

        // Returns the index of the first non-zero sample, or x.size() when every sample is zero;
        // callers check for the latter.
        static size_t onset (const std::vector<float>& x)
        {
            for (size_t i = 0; i < x.size(); ++i)
                if (x[i] != 0.0f)
                    return i;
            return x.size();
        }
    };

    // Compares the RMS level of two half-second windows in dB and divides by their distance in
    // time. For example, -20 dB at 1 s and -45 dB at 3.5 s give 10 dB per second. Both windows
    // must lie inside x, and a silent window would give a log of zero.
    double decayDbPerSecond (const std::vector<float>& x, float fromSeconds, float toSeconds)
    {
        const auto window = (size_t) (0.5f * reverbRate);
        const auto a = (size_t) (fromSeconds * reverbRate), b = (size_t) (toSeconds * reverbRate);
        const double levelA = 20.0 * std::log10 (rms (x, a, a + window));
        const double levelB = 20.0 * std::log10 (rms (x, b, b + window));
        return (levelA - levelB) / (toSeconds - fromSeconds);
    }
}

TEST (KivFdn, PrimeLineLengthsPerRate)
{
    // Expected lengths in the order group i/4, line i%4.
    const int at44100[16] = { 857, 67, 673, 97, 2657, 991, 1483, 131, 3911, 1993, 3643, 383, 8819, 6247, 6733, 1439 };
    const int at48000[16] = { 929, 73, 727, 107, 2887, 1087, 1613, 149, 4259, 2179, 3967, 419, 9601, 6803, 7331, 1567 };

    KivFdn fdn;
    for (auto [r, expected] : { std::pair { 44100.0f, at44100 }, std::pair { 48000.0f, at48000 } })
    {
        fdn.setSampleRate (r);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (fdn.getLineLength (i / 4, i % 4), expected[i]) << r << " line " << i;
    }
    // The search never returns 2 and moves from a composite argument to the prime above it.
    EXPECT_EQ (KivFdn::nextPrime (0), 3);
    EXPECT_EQ (KivFdn::nextPrime (4), 5);
}

TEST (KivFdn, ModulatorTurnsBeforeLeavingTheOpenInterval)
{
    FdnModulator m;
    m.increment = 0.3f;
    // From 0.9 the next step, 1.2, would leave the open interval (0, 1), so the phase turns down.
    // From 0.3 the next step would be 0.0, which lies on the boundary, so it turns up again.
    const float expected[] = { 0.3f, 0.6f, 0.9f, 0.6f, 0.3f, 0.6f, 0.9f, 0.6f };
    for (float e : expected)
        EXPECT_NEAR (m.step(), e, 1e-6f);
}

TEST (KivFdn, FastSineAndCosine)
{
    for (float x = -40.0f; x <= 40.0f; x += 0.01f)
    {
        // ASSERT stops at the first miss, so a bad approximation over the 8000 points gives one
        // message instead of thousands.
        ASSERT_NEAR (KivFdn::sinfull (x), std::sin (x), 1e-3f) << x;
        ASSERT_NEAR (KivFdn::cosfull (x), std::cos (x), 1e-3f) << x;
    }
}

// The network runs these four at a time in vector lanes; each lane must be
// the scalar result bit for bit, edge values included.
TEST (KivFdn, LaneSineAndModulatorsMatchTheScalarForms)
{
    // Signed zeros, ±π/2, ±π and ±2π as floats, tiny and large magnitudes, then a fine sweep over
    // ±40.
    std::vector<float> xs { 0.0f, -0.0f, 1.5707964f, -1.5707964f, 3.1415927f, -3.1415927f, 6.2831855f, -6.2831855f,
                            1.0e-30f, -1.0e-30f, 1000.5f, -1000.5f };
    for (float x = -40.0f; x <= 40.0f; x += 0.0037f)
        xs.push_back (x);
    // Padding to a multiple of four makes every group fill a whole f4.
    while (xs.size() % 4 != 0)
        xs.push_back (0.25f);

    // Compares representations, so that -0 against 0 counts as a mismatch.
    const auto bits = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof (b)); return b; };
    for (size_t i = 0; i < xs.size(); i += 4)
    {
        const lanes::f4 x { xs[i], xs[i + 1], xs[i + 2], xs[i + 3] };
        const lanes::f4 s = lanes::sinfull (x), c = lanes::cosfull (x);
        for (int j = 0; j < 4; ++j)
        {
            ASSERT_EQ (bits (s[j]), bits (KivFdn::sinfull (x[j]))) << x[j];
            ASSERT_EQ (bits (c[j]), bits (KivFdn::cosfull (x[j]))) << x[j];
        }
    }

    // Increments from a fast bounce to the slowest sweep, turning at both ends.
    const float increments[] = { 0.3f, 0.45f, 1.0e-3f, 44100.0f / (34232256.0f * 96000.0f) };
    // Each scalar modulator is paired with one lane. Over 5000 steps the 1e-3 increment crosses
    // the upper end at about step 1000, so every lane except the slowest is seen turning.
    FdnModulator scalar[4];
    FdnModulatorLanes lanesOfFour;
    for (int j = 0; j < 4; ++j)
        scalar[j].increment = lanesOfFour.increment[j] = increments[j];
    for (int step = 0; step < 5000; ++step)
    {
        const lanes::f4 phases = lanesOfFour.step();
        for (int j = 0; j < 4; ++j)
            ASSERT_EQ (bits (phases[j]), bits (scalar[j].step())) << "modulator " << j << " step " << step;
    }
}

// The AVX form runs a group's two channels in one register and does its
// index arithmetic in floats, the AVX-512 form two groups in one register;
// each must give the lane form's bits on every sample, through modulator
// turns, wrap-arounds, silence and absurd input.
TEST (KivFdn, AvxFormMatchesTheLaneForm)
{
    // A false return from useAvx(true) is taken to mean no AVX, and the test is skipped.
    if (! KivFdn().useAvx (true))
        GTEST_SKIP() << "no AVX on this processor";

    struct Case
    {
        float rate;
        int samples;
        float size; // below 0: a slow sweep over the whole range
        int input;  // 0 noise bursts and impulses, 1 one impulse then silence, 2 loud, tiny and non-finite values
    };
    // At 4 kHz the fastest line modulator turns every 7415 samples.
    const Case cases[] = {
        { 4000.0f, 40000, -1.0f, 0 }, { 44100.0f, 30000, 0.5f, 0 }, { 96000.0f, 30000, 1.0f, 0 },
        { 48000.0f, 30000, 0.0f, 1 }, { 44100.0f, 20000, 0.9f, 2 }, { 8000.0f, 30000, -1.0f, 1 },
    };

    const auto bits = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof (b)); return b; };
    for (const bool wide : { false, true })
    {
        // The wide pass runs only when useAvx512(true) succeeds; since it is the last pass, break
        // just ends the loop.
        if (wide && ! KivFdn().useAvx512 (true))
            break;
        SCOPED_TRACE (wide ? "AVX-512" : "AVX");
        for (const auto& c : cases)
        {
            // Two networks get the same rate and the same input sample by sample: one with AVX
            // off, and one with AVX-512 set on or off according to the pass.
            KivFdn lanesForm, avxForm;
            lanesForm.useAvx (false);
            avxForm.useAvx512 (wide);
            lanesForm.restart (c.rate);
            avxForm.restart (c.rate);
            juce::Random random (7);
            for (int i = 0; i < c.samples; ++i)
            {
                float l = 0.0f, r = 0.0f;
                // Input 0 gives noise in even 3000-sample stretches and a -0.8 impulse at offset
                // 17 of each odd stretch, for example at sample 3017.
                if (c.input == 0 && (i / 3000) % 2 == 0)
                {
                    l = random.nextFloat() - 0.5f;
                    r = random.nextFloat() - 0.5f;
                }
                else if (c.input == 0 && i % 3000 == 17)
                    l = -0.8f;
                else if (c.input == 1 && i == 5)
                    r = 1.0f;
                else if (c.input == 2)
                {
                    // The values include 1e30 and -1e-40, which is below the normal float range,
                    // plus both zeros. The right channel changes only every 7 samples. An infinity
                    // comes 50 samples from the end and a NaN 20 samples from the end.
                    const float values[] = { 1.0e30f, -1.0e-40f, 3.0f, 0.0f, -0.0f, 1.0e-20f };
                    l = values[i % 6];
                    r = values[(i / 7) % 6];
                    if (i == c.samples - 50)
                        l = std::numeric_limits<float>::infinity();
                    if (i == c.samples - 20)
                        r = std::numeric_limits<float>::quiet_NaN();
                }
                // The sweep 0.5 + 0.5 sin(i·3e-4) covers the whole size range with a period of
                // about 20944 samples.
                const float size = c.size >= 0.0f ? c.size : 0.5f + 0.5f * std::sin ((float) i * 3.0e-4f);

                float expectedLeft, expectedRight, actualLeft, actualRight;
                lanesForm.process (l, r, size, expectedLeft, expectedRight);
                avxForm.process (l, r, size, actualLeft, actualRight);
                // NaNs may carry another payload, depending on the operand order the compiler chose.
                const auto same = [&] (float a, float b) { return (std::isnan (a) && std::isnan (b)) || bits (a) == bits (b); };
                ASSERT_TRUE (same (expectedLeft, actualLeft) && same (expectedRight, actualRight))
                    << "rate " << c.rate << " input " << c.input << " sample " << i
                    << ": " << expectedLeft << " " << actualLeft << ", " << expectedRight << " " << actualRight;
            }
        }
    }
}

TEST_F (ReverbFixture, BypassedBitForBitWhenOffOrDry)
{
    setReal (params, paramReverbSize, 0.9f); // the network runs at dry/wet 0 all the same
    expectBypassedWhenOffOrDry (reverb, params, paramReverbOn, paramReverbDryWet);
}

TEST_F (ReverbFixture, DryWetLaw)
{
    // The table fits dry = min(1, 2(1 − v)) and wet = v²/2. For example, 0.8 gives dry 0.4 and wet
    // 0.32.
    struct Case { float value, dry, wetTimesTwo; };
    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.25f }, { 0.8f, 0.4f, 0.64f }, { 1.0f, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        setReal (params, paramReverbDryWet, c.value);
        EXPECT_FLOAT_EQ (reverb.getDry(), c.dry) << c.value;
        EXPECT_FLOAT_EQ (2.0f * reverb.getWet(), c.wetTimesTwo) << c.value;
    }
}

TEST_F (ReverbFixture, PreDelayLength)
{
    // The network's read positions drift, so compare against an impulse sent
    // later through the shortest pre-delay: both meet the network at the same
    // sample and must reach the output at the same sample.
    struct Case { float value; int samples; };
    // Pre-delay in samples at 44.1 kHz for the three parameter values.
    const Case cases[] = { { 0.0f, 1 }, { 0.5f, 11024 }, { 1.0f, 44099 } };
    setReal (params, paramReverbSize, 0.5f);

    // Re-initializes at the given delay value, sends a unit impulse on both channels at impulseAt,
    // and returns the first non-zero left sample.
    const auto onsetFor = [&] (float delayValue, size_t impulseAt)
    {
        setReal (params, paramReverbDelay, delayValue);
        reverb.initialize (reverbRate);
        Stereo s ((size_t) (1.5f * reverbRate));
        s.left[impulseAt] = s.right[impulseAt] = 1.0f;
        run (reverb, s);
        return onset (s.left);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        setReal (params, paramReverbDelay, c.value);
        EXPECT_EQ (reverb.getPreDelaySamples(), c.samples);

        const size_t delayed = onsetFor (c.value, 0);
        // This makes sure an onset was found at all, and not the size() value that means silence.
        ASSERT_LT (delayed, (size_t) (1.5f * reverbRate));
        // Impulse at 0 plus the pre-delay against impulse at samples − 1 plus the one-sample
        // minimum both reach the network at the same sample, for example 0 + 11024 and 11023 + 1.
        EXPECT_EQ (delayed, onsetFor (0.0f, (size_t) c.samples - 1));
        EXPECT_GE (delayed, (size_t) c.samples);
    }
}

TEST_F (ReverbFixture, ToneCorners)
{
    struct Case { float tone, highPass, lowPass; };
    // At 0.5 both filters sit open, the low-pass at 30 kHz being above the 22.05 kHz Nyquist.
    // Below 0.5 the low-pass comes down, and above 0.5 the high-pass goes up.
    const Case cases[] = {
        { 0.0f, 164.8138f, 1046.5f },
        { 0.25f, 164.8138f, 16744.0f },
        { 0.5f, 164.8138f, 30000.0f },
        { 0.75f, 1046.5f, 30000.0f },
        { 1.0f, 6644.9f, 30000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tone);
        setReal (params, paramReverbTone, c.tone);
        EXPECT_NEAR (reverb.getTone().getHighPassFrequency(), c.highPass, c.highPass * 1e-3);
        EXPECT_NEAR (reverb.getTone().getLowPassFrequency(), c.lowPass, c.lowPass * 1e-3);
    }
}

TEST_F (ReverbFixture, DecayRateRisesWithSize)
{
    // Starting at 1e9 lets the first size pass. Each larger size must then decay strictly more
    // slowly, measured between the windows 1–1.5 s and 3.5–4 s of a 5 s tail.
    double previous = 1e9;
    // Size 1 decays too slowly to measure here; the minute-long test covers it.
    for (float size : { 0.1f, 0.3f, 0.6f, 0.9f })
    {
        SCOPED_TRACE (size);
        const auto x = tail (size, 5.0f);
        const double rateDb = decayDbPerSecond (x, 1.0f, 3.5f);
        EXPECT_LT (rateDb, previous);
        EXPECT_GT (rateDb, 0.0);
        previous = rateDb;
    }
}

TEST_F (ReverbFixture, LargestSizeNeverGrows)
{
    for (float tone : { 0.0f, 0.5f })
    {
        SCOPED_TRACE (tone);
        const auto x = tail (1.0f, 60.0f, tone);
        ASSERT_TRUE (allFiniteAndNormal (x));
        // The tail at size 1 must still sound after 55 s, yet be under 90% of its early RMS.
        const double early = rms (x, (size_t) (1 * reverbRate), (size_t) (6 * reverbRate));
        const double late = rms (x, (size_t) (55 * reverbRate), (size_t) (60 * reverbRate));
        EXPECT_GT (late, 0.0);
        EXPECT_LT (late, early * 0.9); // decaying, if slowly
    }
}

TEST_F (ReverbFixture, SilenceAfterABurstSettlesToZero)
{
    const auto x = tail (0.3f, 60.0f);
    EXPECT_TRUE (allFiniteAndNormal (x));
    // Requires exact zeros in the last second, not merely tiny values.
    EXPECT_EQ (rms (x, (size_t) (59 * reverbRate), x.size()), 0.0);
}

TEST_F (ReverbFixture, SwitchingOffAndOnStartsFromASilentNetwork)
{
    setReal (params, paramReverbSize, 0.8f);
    Stereo s ((size_t) (2 * reverbRate));
    sineBurst (s, 0, 4410, 440.0f, 0.5f, reverbRate);
    // A 0.1 s 440 Hz burst at size 0.8, which is still ringing at the end of 2 s.
    run (reverb, s);
    ASSERT_GT (rms (s.left, s.size() - 4410, s.size()), 1e-4); // still ringing

    // Off and on again with no initialize between. The following second of silent input must then
    // give exact zeros on both channels, so switching must clear the network.
    setReal (params, paramReverbOn, 0.0f);
    setReal (params, paramReverbOn, 1.0f);
    Stereo silence (reverbRate);
    run (reverb, silence);
    EXPECT_EQ (rms (silence.left, 0, silence.size()), 0.0);
    EXPECT_EQ (rms (silence.right, 0, silence.size()), 0.0);
}

TEST (ReverbEngine, UnusableRateFallsBackTo44100)
{
    KivCore core;
    for (float r : { 0.0f, -1.0f, std::nanf ("") })
    {
        KivCoreInternals::reverbEngine (core).initialize (r);
        // 8819 is the 44.1 kHz length of line (3, 0). Each unusable rate must therefore select the
        // 44.1 kHz lengths and still give finite output for an impulse.
        EXPECT_EQ (KivCoreInternals::reverbEngine (core).getFdn().getLineLength (3, 0), 8819) << r;
        Stereo s (512);
        s.left[0] = 1.0f;
        run (KivCoreInternals::reverbEngine (core), s);
        EXPECT_TRUE (allFiniteAndNormal (s.left));
    }
}
