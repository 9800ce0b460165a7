/*
 * Checks EqSetting's setters, copy constructor and reset, which fields each one clears or keeps
 * and which dirty flag each raises, then checks fastpow2 and fastlog2 against the std functions.
 * Each EqSetting test builds its own band and reads its fields directly after each call.
 */
#include "engine/EqSetting.h"
#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (EqSetting, SetTypeNormalisesSlopeGainAndDynamics)
{
    // Expected dbOctave, gain and dynamics state after setType, starting from a band with slope 3,
    // gain 6 dB and dynamics on.
    struct Case { EqSetting::Type type; int dbOctave; float gain; bool dynamics; };
    const Case cases[] = {
        { EqSetting::Notch, 0, 0.0f, false },
        { EqSetting::Tilt, 0, 6.0f, false },
        { EqSetting::LowPass, 3, 0.0f, false },
        { EqSetting::BandPass, 3, 0.0f, false },
        { EqSetting::LowShelf, 3, 6.0f, true },
        { EqSetting::Bell, 3, 6.0f, true },
        { static_cast<EqSetting::Type> (12), 0, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        EqSetting band;
        band.setDbOctave (3);
        band.setGain (6.0f);
        band.setDynamicEnabled (true);
        // Cleared so that the check below proves setType itself raises the flag.
        band.dirty = false;

        band.setType (c.type);
        SCOPED_TRACE (static_cast<int> (c.type));
        EXPECT_EQ (band.dbOctave, c.dbOctave);
        EXPECT_EQ (band.gain, c.gain);
        EXPECT_EQ (band.dynamicEnabled, c.dynamics);
        EXPECT_TRUE (band.dirty.load());
    }
}

TEST (EqSetting, ResetKeepsTheBypassACopyStartsWithout)
{
    EqSetting band;
    band.cutBypass = true;
    band.setGain (5.0f);
    band.setType (EqSetting::HighShelf);
    band.setMode (4);
    band.setOn (true);
    band.setEnabled (true);

    // The copy drops cutBypass and starts dirty, but keeps type, mode, on, enabled and gain.
    EqSetting copy (band);
    EXPECT_FALSE (copy.cutBypass);
    EXPECT_TRUE (copy.dirty.load());
    EXPECT_EQ (copy.type, EqSetting::HighShelf);
    EXPECT_EQ (copy.mode, 4);
    EXPECT_TRUE (copy.on && copy.enabled);
    EXPECT_EQ (copy.gain, 5.0f);

    // reset keeps cutBypass, restores the other defaults, switches the band off and raises both
    // flags.
    band.reset();
    EXPECT_TRUE (band.cutBypass);
    EXPECT_FLOAT_EQ (band.q, 0.70710677f);
    EXPECT_EQ (band.type, EqSetting::Bell);
    EXPECT_EQ (band.dynamicRange, -3.0f);
    EXPECT_EQ (band.dynamicThreshold, -20.0f);
    EXPECT_EQ (band.dynamicAttack, 0.025f);
    EXPECT_FALSE (band.on || band.enabled);
    EXPECT_TRUE (band.dirty.load() && band.dynamicDirty);
}

TEST (EqSetting, DynamicsValuesHandOverThroughTheirOwnFlag)
{
    EqSetting band;
    // Both flags are cleared first, so the checks show dynamics setters raise only dynamicDirty.
    band.dirty = false;
    band.dynamicDirty = false;
    band.setDynamicThreshold (-30.0f);
    band.setDynamicEnabled (true);
    EXPECT_FALSE (band.dirty.load());
    EXPECT_TRUE (band.dynamicDirty);
}

TEST (EqSetting, DynamicGainOffsetStartsAtZeroAndResetsToIt)
{
    EqSetting band;
    EXPECT_EQ (band.dynamicGainOffset.load(), 0.0f);

    band.setDynamicEnabled (true);
    band.dynamicGainOffset.store (-4.0f);
    EqSetting copy (band);
    EXPECT_EQ (copy.dynamicGainOffset.load(), 0.0f); // live audio-side value, not a setting

    band.setType (EqSetting::Notch);                // no dynamics for a notch
    EXPECT_EQ (band.dynamicGainOffset.load(), 0.0f);

    band.dynamicGainOffset.store (-4.0f);
    band.reset();
    EXPECT_EQ (band.dynamicGainOffset.load(), 0.0f);
}

TEST (FastMath, MatchesTheReferenceFormulasAndStaysDefined)
{
    for (float p : { -3.0f, -0.5f, 0.0f, 0.25f, 1.0f, 7.5f })
        EXPECT_NEAR (fastpow2 (p), std::exp2 (p), std::exp2 (p) * 1e-4f) << p;

    for (float x : { 0.01f, 0.5f, 1.0f, 3.0f, 1000.0f })
        EXPECT_NEAR (fastlog2 (x), std::log2 (x), 1e-3f) << x;

    // Inputs below -126 give the same result as -126, NaN still gives a finite value, and a huge
    // input gives a value above 1e38.
    EXPECT_EQ (fastpow2 (-1000.0f), fastpow2 (-126.0f));
    EXPECT_TRUE (std::isfinite (fastpow2 (std::nanf (""))));
    EXPECT_GT (fastpow2 (1.0e9f), 1.0e38f);
}
