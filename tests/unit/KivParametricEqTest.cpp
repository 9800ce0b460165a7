/*
 * Tests a parametric EQ built from EqFilterAdvanced bands, driving it through both processBuffer
 * (whole blocks) and process (one sample pair at a time). The Eq helper owns the band array the
 * processor is built from, and set() edits those bands in place. The tests rely on such edits
 * reaching the processing at the next call. They check that each placement mode touches only its
 * own signal, that wide shapes match their designs and the display magnitude, and that extreme
 * parameters give finite output. They also check that oversized blocks split into chunks give the
 * same samples, and that dynamic flat-top bells follow their plateau gain.
 */
#include "engine/EqCalculationUtility.h"
#include "engine/EqFilterAdvanced.h"
#include "EqTestSupport.h"
#include "effects/KivParametricEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace eqtest;

namespace
{
    // The one sample rate used to set up the filters and to measure responses; only the extremes
    // test moves away from it.
    constexpr float fs = 48000.0f;

    // The bands are added before the processor is made from the array, and each filter it then
    // holds is given the 48 kHz rate.
    struct Eq
    {
        juce::Array<EqSetting> bands;
        std::unique_ptr<KivParametricEq<EqFilterAdvanced>> eq;

        explicit Eq (int numBands)
        {
            for (int i = 0; i < numBands; ++i)
                bands.add (EqSetting());
            eq = std::make_unique<KivParametricEq<EqFilterAdvanced>> (bands);
            for (auto& f : eq->filters)
                f->setSampleRate (fs);
        }

        // Sets every field, then switches the band on and enables it. The band comes back by
        // reference so callers can change more, as with setEnabled (false) or setDbOctave (1).
        // From the placement test, mode 0 changes both channels, 1 only left, 2 only right, 3 only
        // mid, 4 only side, and 7 nothing.
        EqSetting& set (int index, EqSetting::Type type, float frequency, float q, float gain, int dbOctave, int mode = 0)
        {
            auto& band = bands.getReference (index);
            band.setType (type);
            band.setFrequency (frequency);
            band.setQ (q);
            band.setGain (gain);
            band.setDbOctave (dbOctave);
            band.setMode (mode);
            band.setOn (true);
            band.setEnabled (true);
            return band;
        }

        // The right vector must be at least as long as the left, since only l.size() is passed.
        void block (std::vector<float>& l, std::vector<float>& r) { eq->processBuffer (l.data(), r.data(), (int) l.size()); }

        void samples (std::vector<float>& l, std::vector<float>& r)
        {
            for (size_t i = 0; i < l.size(); ++i)
                eq->process (l[i], r[i]);
        }

        /** Left-channel response after an edit has been taken, by block or by sample. */
        double responseDb (double f, bool byBlock)
        {
            // Runs 64 silent samples through the chosen path so the pending edit is taken, then
            // clears the filter state before measuring.
            std::vector<float> silenceL (64), silenceR (64);
            byBlock ? block (silenceL, silenceR) : samples (silenceL, silenceR);
            eq->reset();
            if (! byBlock) // let the glides settle on silence
                for (int i = 0; i < 20; ++i)
                {
                    std::vector<float> l (4800), r (4800);
                    samples (l, r);
                }
            // The right channel is fed zeros, so only the left response is measured.
            return measuredDb ([&] (std::vector<float>& x)
            {
                std::vector<float> right (x.size(), 0.0f);
                byBlock ? block (x, right) : samples (x, right);
            }, f, fs);
        }
    };

    // A fixed seed gives the same uniform noise in [-1, 1) on every run, so outputs can be
    // compared bit for bit.
    std::vector<float> noise (size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v (n);
        for (auto& x : v)
            x = dist (rng);
        return v;
    }
}

TEST (KivParametricEq, PlacementsLeaveTheOtherSignalUnchanged)
{
    struct Case { int mode; bool leftChanges, rightChanges, midChanges, sideChanges; };
    const Case cases[] = {
        { 0, true, true, true, true },
        { 1, true, false, true, true },
        { 2, false, true, true, true },
        { 3, true, true, true, false },
        { 4, true, true, false, true },
        { 7, false, false, false, false },
    };

    for (bool byBlock : { true, false })
        for (const auto& c : cases)
        {
            Eq eq (6);
            eq.set (2, EqSetting::Bell, 1000, 1.0f, 9.0f, 0, c.mode);
            const auto l0 = noise (2048, 1), r0 = noise (2048, 2);
            auto l = l0, r = r0;
            byBlock ? eq.block (l, r) : eq.samples (l, r);

            // Mid is compared as l + r and side as l - r, without halving; only whether they
            // change matters.
            double dl = 0, dr = 0, dm = 0, ds = 0;
            for (size_t i = 0; i < l.size(); ++i)
            {
                dl = std::max (dl, (double) std::abs (l[i] - l0[i]));
                dr = std::max (dr, (double) std::abs (r[i] - r0[i]));
                dm = std::max (dm, (double) std::abs ((l[i] + r[i]) - (l0[i] + r0[i])));
                ds = std::max (ds, (double) std::abs ((l[i] - r[i]) - (l0[i] - r0[i])));
            }
            SCOPED_TRACE (testing::Message() << "mode " << c.mode << (byBlock ? " block" : " sample"));
            // A change counts when some sample moves by more than 1e-3.
            EXPECT_EQ (dl > 1e-3, c.leftChanges);
            EXPECT_EQ (dr > 1e-3, c.rightChanges);
            EXPECT_EQ (dm > 1e-3, c.midChanges);
            EXPECT_EQ (ds > 1e-3, c.sideChanges);
            if (! c.leftChanges)
            {
                // A channel its placement leaves out must come back bit for bit, not merely close.
                EXPECT_EQ (l, l0);
            }
            if (! c.rightChanges)
            {
                EXPECT_EQ (r, r0);
            }
            if (! c.sideChanges)
            {
                // Mid and side are sums of changed channels, so their unchanged case gets a
                // tolerance of 1e-5 for rounding.
                EXPECT_LT (ds, 1e-5);
            }
            if (! c.midChanges)
            {
                EXPECT_LT (dm, 1e-5);
            }
        }

    // A bell at 0 dB in mid placement gives the input back; so does an empty EQ or a disabled band.
    Eq flat (6);
    // Three ways to pass the input through: a 0 dB bell in mid placement, an EQ with no bands, and
    // a high pass whose enabled flag is cleared after set() turned it on.
    flat.set (0, EqSetting::Bell, 1000, 1.0f, 0.0f, 0, 3);
    Eq empty (0);
    Eq disabled (6);
    disabled.set (1, EqSetting::HighPass, 5000, 1.0f, 0.0f, 3).setEnabled (false);
    for (auto* eq : { &flat, &empty, &disabled })
    {
        const auto l0 = noise (1000, 3), r0 = noise (1000, 4);
        auto l = l0, r = r0;
        eq->block (l, r);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], l0[i], 1e-6f);
            ASSERT_NEAR (r[i], r0[i], 1e-6f);
        }
    }
}

TEST (KivParametricEq, WideShapesMatchTheirDesigns)
{
    // Flat-top bell: a +12 dB plateau between the edges, 0 dB far outside; both paths.
    for (bool byBlock : { true, false })
    {
        Eq eq (1);
        // Slope 1 on a bell selects the flat-top shape that this test and the comments around it
        // describe.
        eq.set (0, EqSetting::Bell, 1000, 0.707f, 12.0f, 1);
        SCOPED_TRACE (byBlock ? "block" : "sample");
        EXPECT_NEAR (eq.responseDb (1000, byBlock), 12.0, 0.6);
        EXPECT_NEAR (eq.responseDb (1500, byBlock), 12.0, 1.0);
        EXPECT_NEAR (eq.responseDb (20, byBlock), 0.0, 0.5);
    }

    // The display of a flat top agrees with the processing.
    {
        Eq eq (1);
        auto& band = eq.set (0, EqSetting::Bell, 1000, 0.707f, 12.0f, 1);
        EqFilterAdvanced display (band);
        display.setSampleRate (fs);
        // The display object is built from the same band, so its curve and the processing share
        // every setting.
        display.updateSettingsDirectViewEq (12.0f);
        for (double f : { 200.0, 1000.0, 3000.0 })
            EXPECT_NEAR (displayToDb (display.getMagnitudeInDecibel ((float) f)), eq.responseDb (f, true), 0.05) << f;
    }

    // Steep band pass: centre back at unity for every slope; slope 0 runs the plain band pass.
    for (int slope = 0; slope <= 5; ++slope)
        for (float q : { 0.7f, 4.0f })
        {
            Eq eq (1);
            eq.set (0, EqSetting::BandPass, 1000, q, 0.0f, slope);
            EXPECT_NEAR (eq.responseDb (1000, true), 0.0, 0.5) << "slope " << slope << " q " << q;
            EXPECT_LT (eq.responseDb (100, true), -6.0) << "slope " << slope << " q " << q;
        }

    // Wide notch: the sample path and the display dig a wide gap; blocks run the plain notch cascade.
    {
        Eq eq (1);
        auto& band = eq.set (0, EqSetting::Notch, 1000, 0.7f, 0.0f, 1);
        band.setDbOctave (1); // setType leaves notches at slope 0; a stored preset may bring 1
        EqFilterAdvanced display (band);
        display.setSampleRate (fs);
        display.updateSettingsDirectViewEq (0.0f);
        // Measured on the sample path, which digs the wide gap; 1400 Hz lies inside it, below -10
        // dB.
        const double sampleAt1400 = eq.responseDb (1400, false);
        EXPECT_LT (sampleAt1400, -10.0);
        EXPECT_NEAR (displayToDb (display.getMagnitudeInDecibel (1400)), sampleAt1400, 0.5);
        EXPECT_NEAR (eq.responseDb (20, false), 0.0, 0.5);

        // An EqFilterSimple notch with slope 1 is the reference for the block path. dbOctave is
        // written directly because setType leaves notches at slope 0.
        EqSetting plainNotch;
        plainNotch.setType (EqSetting::Notch);
        plainNotch.setFrequency (1000);
        plainNotch.setQ (0.7f);
        plainNotch.dbOctave = 1;
        EqFilterSimple twoStages (plainNotch);
        twoStages.setSampleRate (fs);
        twoStages.updateSettingsDirectViewEq (0.0f);
        Eq blocks (1);
        blocks.set (0, EqSetting::Notch, 1000, 0.7f, 0.0f, 1).setDbOctave (1);
        EXPECT_NEAR (blocks.responseDb (1400, true), displayToDb (twoStages.getMagnitudeInDecibel (1400)), 0.05);
    }
}

TEST (KivParametricEq, NoNonFiniteOutputAtParameterExtremes)
{
    // These are the two Q ends swept below: Q 0.025 maps to 64 semitones and Q 40 to 0.
    EXPECT_EQ (EqCalculationUtility::widthInSemitones (0.025f), 64.0f);
    EXPECT_EQ (EqCalculationUtility::widthInSemitones (40.0f), 0.0f);

    for (float rate : { 22050.0f, 192000.0f })
        for (int type = 0; type <= 9; ++type)
            for (int slope : { 0, 1, 2, 5, 6 })
                for (float q : { 0.025f, 40.0f })
                {
                    Eq eq (2);
                    for (auto& f : eq.eq->filters)
                        f->setSampleRate (rate);
                    eq.set (0, (EqSetting::Type) type, 10.0f, q, 36.0f, 0, 3);
                    // At 22050 Hz the 30 kHz band lies above half the sample rate, and the 10 Hz
                    // band sits near zero. Each band is pushed to the opposite gain extreme.
                    eq.set (1, (EqSetting::Type) type, 30000.0f, q, -36.0f, 0, 0);
                    for (int i = 0; i < 2; ++i)
                    {
                        auto& band = eq.bands.getReference (i);
                        // Fields are written directly so slopes up to 6 reach the band as given;
                        // markDirty makes the processor take the change.
                        band.dbOctave = slope;
                        band.gain = i == 0 ? 36.0f : -36.0f;
                        band.markDirty();
                    }

                    auto l = noise (1024, 5), r = noise (1024, 6);
                    // Both paths run one after the other on the same buffers, so the sample path
                    // starts from the block path's output.
                    eq.block (l, r);
                    eq.samples (l, r);
                    bool finite = true;
                    for (size_t i = 0; i < l.size(); ++i)
                        finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);
                    EXPECT_TRUE (finite) << "rate " << rate << " type " << type << " slope " << slope << " q " << q;
                }
}

TEST (KivParametricEq, BlocksLargerThanTheScratchRunInChunks)
{
    Eq chunked (2), reference (2);
    for (auto* eq : { &chunked, &reference })
    {
        // Side placement on one band and mid on the other, so both scratch buffers are in use.
        eq->set (0, EqSetting::HighShelf, 3000, 0.707f, -6.0f, 1, 4);
        eq->set (1, EqSetting::Bell, 200, 2.0f, 5.0f, 0, 3);
    }
    // Shrinking the mid and side scratch to 256 forces the 1280-sample block to be worked in five
    // chunks.
    chunked.eq->midBuffer.resize (256);
    chunked.eq->sideBuffer.resize (256);

    const auto l0 = noise (256 * 5, 7), r0 = noise (256 * 5, 8);
    auto l = l0, r = r0;
    chunked.block (l, r);

    auto lr = l0, rr = r0;
    // The reference sees the same five 256-sample slices, so the outputs must match exactly.
    for (size_t offset = 0; offset < lr.size(); offset += 256)
        reference.eq->processBuffer (lr.data() + offset, rr.data() + offset, 256);

    EXPECT_EQ (l, lr);
    EXPECT_EQ (r, rr);
}

TEST (KivParametricEq, FlatTopGainTablesFollowThePlateauGain)
{
    // With a gain buffer of zero offsets, a flat-top bell with dynamics sounds
    // like the same bell without: its tables are sampled at the plateau gain.
    Eq plain (1), dynamic (1);
    plain.set (0, EqSetting::Bell, 1200, 3.0f, 9.0f, 2);
    auto& band = dynamic.set (0, EqSetting::Bell, 1200, 3.0f, 9.0f, 2);
    band.setDynamicEnabled (true);
    band.setDynamicRange (-6.0f);

    std::vector<float> offsets (4096, 0.0f);
    // The processor is handed a pointer, so offsets must stay alive while the band is processed;
    // here it lives until the test ends.
    dynamic.eq->filters[0]->setGainBuffer (offsets.data());

    for (double f : { 300.0, 1200.0, 2000.0 })
        EXPECT_NEAR (dynamic.responseDb (f, true), plain.responseDb (f, true), 0.05) << f;
}
