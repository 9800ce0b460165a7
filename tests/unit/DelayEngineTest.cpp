/*
 * Tests the delay effect inside a KivCore, reached through its internals. Each test sets values
 * through Params, which the engine reads to retime and regain its left and right lines. The tests
 * then either read those lines back or run stereo buffers through the engine and measure echoes.
 * SetUp leaves every test fully wet, without feedback and with a centred spread. Tests that
 * measure audio call setSampleRate after their parameter changes, so the time smoother starts its
 * glide from the same point each time.
 */
#include "KivCoreInternals.h"
#include "FxTestSupport.h"

#include "effects/DelayEngine.h"

using namespace fxtest;

namespace
{
    constexpr float rate = 44100.0f;
    // Every impulse or burst starts at this offset, so the measured echo reflects the settled time
    // rather than the glide.
    constexpr size_t settle = 3 * 44100; // the time smoother glides up from 0 after a rate change

    struct DelayFixture : testing::Test
    {
        KivCore core;
        Params& params = core.getParams();
        DelayEngine& delay = KivCoreInternals::delayEngine (core);

        void SetUp() override
        {
            setReal (params, paramDelayOn, 1.0f);
            setReal (params, paramDelayDryWet, 1.0f); // echoes only
            setReal (params, paramDelayFeedback, 0.0f);
            setReal (params, paramDelaySpread, 0.5f);
            delay.setSampleRate (rate);
        }

        /** Seconds from an impulse to its first echo on the left channel. */
        double echoSeconds()
        {
            // The buffer leaves 4.2 s after the impulse, which covers the longest expected time of
            // 4 s. The peak search starts one sample past the impulse so that the impulse itself
            // is never taken as the echo. For example, a peak 22050 samples later gives 0.5 s.
            Stereo s (settle + (size_t) (4.2f * rate));
            s.left[settle] = s.right[settle] = 1.0f;
            run (delay, s);
            const size_t peak = peakIndex (s.left, settle + 1, s.size());
            return (double) (peak - settle) / rate;
        }
    };
}

TEST_F (DelayFixture, EchoTimesFreeAndSynced)
{
    // In synced mode a quarter note lasts 60/bpm seconds, so 120 bpm gives 0.5 s and 60 bpm gives
    // 1 s. Any time longer than 4 s is held at 4 s. In free mode, time 0 and time 1 give the two
    // ends, and the middle case follows the curve written out in its expectation.
    struct Case { float sync, time, bpm; double seconds; };
    const Case cases[] = {
        { 1.0f, 0.3f, 120.0f, 0.5 },    // a quarter at 120 bpm
        { 1.0f, 0.3f, 60.0f, 1.0 },
        { 1.0f, 0.45f, 120.0f, 1.0 },   // "1/2"
        { 1.0f, 1.0f, 60.0f, 4.0 },     // "4/1." is six seconds: held at four
        { 0.0f, 0.0f, 120.0f, 0.04 },
        { 0.0f, 0.5f, 120.0f, 4.0 * (std::exp (2.9957323 * 0.5) * 0.052105263 - 0.042105265) },
        { 0.0f, 1.0f, 120.0f, 4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.sync << " time " << c.time << " bpm " << c.bpm);
        delay.setTempo (c.bpm);
        setReal (params, paramDelaySync, c.sync);
        setReal (params, paramDelayTime, c.time);
        // Resetting the rate here gives every case the same glide from zero, so no case inherits
        // the previous case's smoothed time.
        delay.setSampleRate (rate);
        // The 0.1% tolerance allows 0.5 ms at 0.5 s, which is about 22 samples.
        EXPECT_NEAR (echoSeconds(), c.seconds, c.seconds * 0.001);
    }
}

TEST_F (DelayFixture, SpreadShortensOneSideAndBalancesFeedback)
{
    setReal (params, paramDelaySync, 0.0f);
    setReal (params, paramDelayTime, 0.5f);
    setReal (params, paramDelayFeedback, 1.0f);
    // The expectations scale from this base time at time 0.5. Spread 0 halves the left time and
    // scales the right gain by 0.75, spread 1 mirrors that, and spread 0.5 leaves both lines
    // equal. At full feedback both gains are 1.1.
    const float t = delay.getBaseTime();

    struct Case { float spread, left, right, leftGain, rightGain; };
    const Case cases[] = {
        { 0.0f, 0.5f * t, t, 1.1f, 1.1f * 0.75f },
        { 0.5f, t, t, 1.1f, 1.1f },
        { 1.0f, t, 0.5f * t, 1.1f * 0.75f, 1.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.spread);
        setReal (params, paramDelaySpread, c.spread);
        EXPECT_FLOAT_EQ (delay.getLeft().getDelayTime(), c.left);
        EXPECT_FLOAT_EQ (delay.getRight().getDelayTime(), c.right);
        EXPECT_FLOAT_EQ (delay.getLeft().getFeedbackGain(), c.leftGain);
        EXPECT_FLOAT_EQ (delay.getRight().getFeedbackGain(), c.rightGain);
    }
}

TEST_F (DelayFixture, EachEchoIsTheLastTimesTheFeedbackGain)
{
    setReal (params, paramDelaySync, 0.0f);
    setReal (params, paramDelayTime, 0.5f); // about 0.76 s
    // The delay time reads a quarter of the echo in seconds, so it is multiplied by 4 and then by
    // the rate to get samples.
    const auto echo = (size_t) std::lround (delay.getBaseTime() * 4.0f * rate);
    const size_t burst = (size_t) (0.05f * rate);

    for (float feedback : { 0.25f, 0.5f, 0.8f })
    {
        SCOPED_TRACE (feedback);
        setReal (params, paramDelayFeedback, feedback);
        delay.setSampleRate (rate);

        Stereo s (settle + 4 * echo + burst);
        sineBurst (s, settle, burst, 1000.0f, 0.25f, rate);
        run (delay, s);

        // The expected ratio for feedback 0.25 is 1.1 × 0.5 = 0.55. The loop compares the first
        // echo with the second and the second with the third, each by the RMS over the burst's
        // length.
        const double gain = 1.1 * std::sqrt (feedback);
        for (size_t k = 1; k < 3; ++k)
        {
            const size_t a = settle + k * echo, b = a + echo;
            const double ratio = rms (s.left, b, b + burst) / rms (s.left, a, a + burst);
            EXPECT_NEAR (ratio, gain, gain * 0.02) << "echo " << k;
        }
    }
}

TEST_F (DelayFixture, FullFeedbackStaysBounded)
{
    setReal (params, paramDelayFeedback, 1.0f);
    setReal (params, paramDelaySync, 0.0f);
    setReal (params, paramDelayTime, 0.0f);

    // At the shortest time with full feedback, a half-second burst at full amplitude recirculates
    // about every 0.04 s for almost twenty seconds.
    Stereo s ((size_t) (20 * rate));
    sineBurst (s, settle, (size_t) (0.5f * rate), 110.0f, 1.0f, rate);
    run (delay, s);

    EXPECT_TRUE (allFiniteAndNormal (s.left) && allFiniteAndNormal (s.right));
    float peak = 0.0f;
    for (float v : s.left)
        peak = std::max (peak, std::abs (v));
    EXPECT_LT (peak, 5.0f); // wet 1: five times a stored value that the clip keeps below 1
    EXPECT_GT (rms (s.left, s.size() - 44100, s.size()), 0.01); // the repeats sustain
}

TEST_F (DelayFixture, DryWetLawAndBypass)
{
    struct Case { float value, dry, wet; };
    // Dry stays at 1 up to the midpoint and then falls linearly to 0, so 0.75 gives 0.5. Wet
    // equals the value.
    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.3f, 1.0f, 0.3f }, { 0.5f, 1.0f, 0.5f },
                           { 0.75f, 0.5f, 0.75f }, { 1.0f, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        setReal (params, paramDelayDryWet, c.value);
        EXPECT_FLOAT_EQ (delay.getDry(), c.dry) << c.value;
        EXPECT_FLOAT_EQ (delay.getWet(), c.wet) << c.value;
    }

    setReal (params, paramDelayFeedback, 0.5f);
    expectBypassedWhenOffOrDry (delay, params, paramDelayOn, paramDelayDryWet);
}

TEST_F (DelayFixture, SwitchingOffAndOnStartsFromSilence)
{
    setReal (params, paramDelayFeedback, 0.7f);
    // Feedback 0.7 keeps the burst circulating in the line. Switching off and on must clear it, so
    // five seconds of silence must come out as exact zeros.
    Stereo s (settle);
    sineBurst (s, 0, 4410, 440.0f, 0.5f, rate);
    run (delay, s);

    setReal (params, paramDelayOn, 0.0f);
    setReal (params, paramDelayOn, 1.0f);
    Stereo silence ((size_t) (5 * rate));
    run (delay, silence);
    EXPECT_EQ (rms (silence.left, 0, silence.size()), 0.0);
    EXPECT_EQ (rms (silence.right, 0, silence.size()), 0.0);
}

TEST_F (DelayFixture, ToneCorners)
{
    struct Case { float tone, highPass, lowPass; };
    // Below 0.5 only the low-pass falls, from 30000 down to 1046.5. Above 0.5 only the high-pass
    // rises, up to 415.30. Both lines are checked.
    const Case cases[] = {
        { 0.0f, 25.96f, 1046.5f },
        { 0.25f, 25.96f, 16744.0f },
        { 0.5f, 25.96f, 30000.0f },
        { 0.75f, 103.83f, 30000.0f },
        { 1.0f, 415.30f, 30000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tone);
        setReal (params, paramDelayTone, c.tone);
        for (auto* line : { &delay.getLeft(), &delay.getRight() })
        {
            EXPECT_NEAR (line->getTone().getHighPassFrequency(), c.highPass, c.highPass * 1e-3);
            EXPECT_NEAR (line->getTone().getLowPassFrequency(), c.lowPass, c.lowPass * 1e-3);
        }
    }
}

TEST_F (DelayFixture, BadTempoKeepsTheTapInsideTheLine)
{
    setReal (params, paramDelaySync, 1.0f);
    setReal (params, paramDelayTime, 0.3f);

    struct Case { float bpm, storedBpm, seconds; };
    // NaN and infinity leave the 120 bpm set just before in place. Zero, negative and tiny tempos
    // are stored, but the time is held at the 4 s limit.
    const Case cases[] = {
        { 0.0f, 0.0f, 4.0f },           // no beat: the longest time
        { -120.0f, -120.0f, 4.0f },
        { 0.5f, 0.5f, 4.0f },           // 1/4 at half a bpm is far beyond the line
        { std::nanf (""), 120.0f, 0.5f }, // unusable: the last tempo stays
        { INFINITY, 120.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        delay.setTempo (120.0f);
        setReal (params, paramDelayTime, 0.3f);
        delay.setTempo (c.bpm);
        EXPECT_FLOAT_EQ (delay.getBpm(), c.storedBpm);
        setReal (params, paramDelayTime, 0.0f); // a time change recomputes with the stored tempo
        setReal (params, paramDelayTime, 0.3f);
        EXPECT_FLOAT_EQ (delay.getLeft().getDelayTime() * 4.0f, c.seconds);

        delay.setSampleRate (rate);
        EXPECT_NEAR (echoSeconds(), c.seconds, c.seconds * 0.001);
    }
}

TEST_F (DelayFixture, OutOfRangeTempoWaitsForTheNextTimeChange)
{
    setReal (params, paramDelaySync, 1.0f);
    setReal (params, paramDelayTime, 0.3f);
    delay.setTempo (120.0f);

    // These tempos are stored but do not retime the line at once: the left time stays 0.125, the
    // 0.5 s quarter at 120 bpm.
    for (float bpm : { 1.0f, 1000.0f, 2000.0f })
    {
        SCOPED_TRACE (bpm);
        delay.setTempo (120.0f);
        delay.setTempo (bpm);
        EXPECT_FLOAT_EQ (delay.getBpm(), bpm);
        EXPECT_FLOAT_EQ (delay.getLeft().getDelayTime(), 0.125f);
    }
    // Changing the spread is what recomputes the times with the stored 2000 bpm.
    setReal (params, paramDelaySpread, 0.5f);
    setReal (params, paramDelaySpread, 0.4f);
    EXPECT_FLOAT_EQ (delay.getRight().getDelayTime(), 0.01f); // 15 / 2000, held at the shortest
}

TEST (DelayFx, RateAndItsFallback)
{
    struct Case { float rate, used; int length; };
    // The length is four seconds of samples plus one, so 4 × 44100 + 1 = 176401. Zero, negative
    // and NaN rates fall back to 44100. The smoothed time starts at 0.
    const Case cases[] = {
        { 44100.0f, 44100.0f, 176401 },
        { 48000.0f, 48000.0f, 192001 },
        { 0.0f, 44100.0f, 176401 },
        { -48000.0f, 44100.0f, 176401 },
        { std::nanf (""), 44100.0f, 176401 },
    };
    for (const auto& c : cases)
    {
        DelayFx line (c.rate);
        EXPECT_EQ (line.getSampleRate(), c.used) << c.rate;
        EXPECT_EQ (line.getLength(), c.length) << c.rate;
        EXPECT_EQ (line.getSmoothedTime(), 0.0f);
    }
}
