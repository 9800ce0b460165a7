// The engine's shared helpers and tables: fast exponent and logarithm, the
// band-limited step tables, the half-band designer, the envelope tables and
// the fresh shared state.

#include "engine/voice/BlepTables.h"
#include "engine/FastMath.h"
#include "engine/ParamHelper.h"
#include "engine/voice/Rv3kTables.h"
#include "platform/hiir/PolyphaseIir2Designer.h"

#include <gtest/gtest.h>
#include <cmath>

// fastpow2 is checked by ratio, so its error is relative (1e-4) across -20 to 20; fastlog2 is
// checked by absolute difference (2e-4) on inputs from 0.001 to a million.
TEST (FastMath, ExponentAndLogarithmTrackTheLibrary)
{
    for (float p : { -20.0f, -7.0f, -1.5f, -0.25f, 0.0f, 0.5f, 1.0f, 3.3f, 10.0f, 20.0f })
        EXPECT_NEAR (fastpow2 (p) / std::exp2 (p), 1.0, 1e-4) << p;
    for (float x : { 0.001f, 0.3f, 1.0f, 2.0f, 440.0f, 1.0e6f })
        EXPECT_NEAR (fastlog2 (x), std::log2 (x), 2e-4) << x;
}

// Any input below -126 must give exactly what -126 gives, and that result must not be negative; a
// very large input may overflow but must not give NaN.
TEST (FastMath, ExtremesStayFiniteOrZero)
{
    EXPECT_EQ (fastpow2 (-1000.0f), fastpow2 (-126.0f));
    EXPECT_GE (fastpow2 (-126.0f), 0.0f);
    EXPECT_FALSE (std::isnan (fastpow2 (1000.0f)));
}

// nextSeed(x) must equal x times 16807 done in unsigned 32-bit arithmetic and cast back, so an
// overflowing product wraps; 12 gives 201684 with no wrap, while 0x7fffffff wraps.
TEST (FastMath, SeedProductsWrapLikeUnsigned)
{
    EXPECT_EQ (nextSeed (12), 12 * 16807);
    EXPECT_EQ (nextSeed (0x7fffffff), (int32_t) (0x7fffffffu * 16807u));
}

// Each table has 4097 entries centred on index 2048: the step runs from 0 to exactly 1 and is near
// 0.5 at the centre, and both residuals are exactly 0 at the ends.
TEST (BlepTables, EndsSymmetryAndAntisymmetry)
{
    BlepTables t;
    ASSERT_EQ (t.size, 4097);
    EXPECT_NEAR (t.step.front(), 0.0f, 1e-6f);
    EXPECT_EQ (t.step.back(), 1.0f);
    EXPECT_EQ (t.residual.front(), 0.0f);
    EXPECT_EQ (t.residual.back(), 0.0f);
    EXPECT_EQ (t.residual2.front(), 0.0f);
    EXPECT_EQ (t.residual2.back(), 0.0f);
    EXPECT_NEAR (t.step[2048], 0.5f, 3e-3f);

    // k stops at 2047 so 2048 - k reaches 1 and 2049 + k reaches 4096; residual mirrors about
    // 2048, while residual2 is negated about the half step, pairing 2049 with 2048 when k is 0.
    for (int k = 0; k <= 2047; ++k)
    {
        EXPECT_EQ (t.residual[(size_t) (2048 + k)], t.residual[(size_t) (2048 - k)]);
        EXPECT_EQ (t.residual2[(size_t) (2049 + k)], -t.residual2[(size_t) (2048 - k)]);
    }
}

// The expected coefficients have seven decimals, so the 1.5e-7 tolerance allows for their
// rounding; the cases compare orders 4 and 8 at one transition band, and order 4 at a wider one.
TEST (HalfBandDesigner, MatchesTheReferenceCoefficients)
{
    struct Case { int n; double tbw; std::vector<double> expected; };
    const Case cases[] = {
        { 4, 0.01, { 0.2421264, 0.6287709, 0.8590885, 0.9651235 } },
        { 8, 0.01, { 0.0771151, 0.2659685, 0.4820706, 0.6651042, 0.7968205, 0.8841015, 0.9412514, 0.9820054 } },
        { 4, 0.255, { 0.0418940, 0.1689035, 0.3905608, 0.7438957 } },
    };
    for (const auto& c : cases)
    {
        std::vector<double> coefs ((size_t) c.n);
        hiir::PolyphaseIir2Designer::compute_coefs_spec_order_tbw (coefs.data(), c.n, c.tbw);
        for (size_t i = 0; i < coefs.size(); ++i)
            EXPECT_NEAR (coefs[i], c.expected[i], 1.5e-7) << c.n << " " << c.tbw << " #" << i;
    }
}

// The rows are checked only at sampled indices; the decay table falls from 65535 at index 0 to 30
// at 127.
TEST (EnvelopeTables, RateRowsAndVelocityCurves)
{
    const std::pair<int, int> rows[] = { { 0, 65535 }, { 1, 61685 }, { 2, 58061 }, { 16, 24875 }, { 24, 15326 },
                                         { 32, 9442 }, { 64, 1360 }, { 96, 196 }, { 126, 32 }, { 127, 30 } };
    for (auto [i, value] : rows)
        EXPECT_EQ (Rv3kTables::env_dec_0x1AB4[(size_t) i], value) << i;

    EXPECT_EQ (Rv3kTables::dyn_table1_mode2[95], 191);
    EXPECT_EQ (Rv3kTables::dyn_table1_mode2[126], 252);
    EXPECT_EQ (Rv3kTables::dyn_table3_mode4[0], 8);
    EXPECT_EQ (Rv3kTables::dyn_table3_mode4[63], 64);
    EXPECT_EQ (Rv3kTables::dyn_table3_mode4[110], 159);
    EXPECT_EQ (Rv3kTables::dyn_table3_mode4[111], 162);
    EXPECT_EQ (Rv3kTables::dyn_table3_mode4[127], 255);
    EXPECT_EQ (Rv3kTables::velocityCurve (0, 0.0f), 255);
    EXPECT_EQ (Rv3kTables::velocityCurve (2, 1.0f), 252);
}

TEST (ParamHelper, FreshState)
{
    ParamHelper p;
    EXPECT_EQ (p.microtuning.noteTable[69].load(), 69.0f);
    for (const auto& n : p.chordMemory.chordNotes)
        EXPECT_EQ (n, -1);
    EXPECT_EQ (p.tempo, 120.0f);
    EXPECT_FALSE (p.mpeEnabled);
    // forVoice(7) must return the very object that records[1] owns, not an equal copy.
    EXPECT_EQ (&p.voiceTunings->forVoice (7), p.voiceTunings->records[1].get());
}

// At defaults both gains and the attack scale are exactly 1; cutoff 1, release 0 and pan 0 must
// then give offset 0.5, release scale 0.5, left gain 4/3 and right gain 0.
TEST (VoiceTuning, DerivedFieldsAtCentreAndEnds)
{
    VoiceTuning::Values t;
    t.updateDerived();
    EXPECT_EQ (t.gainLeft, 1.0f);
    EXPECT_EQ (t.gainRight, 1.0f);
    EXPECT_EQ (t.attackScale, 1.0f);

    t.cutoff = 1.0f;
    t.release = 0.0f;
    t.pan = 0.0f;
    t.updateDerived();
    EXPECT_FLOAT_EQ (t.cutoffOffset, 0.5f);
    EXPECT_FLOAT_EQ (t.releaseScale, 0.5f);
    EXPECT_FLOAT_EQ (t.gainLeft, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ (t.gainRight, 0.0f);
}
