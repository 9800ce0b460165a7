#include "engine/EqFilterAdvanced.h"
#include "EqTestSupport.h"
#include "core/KivEqMidiNoteMap.h"
#include "ui/eq/EqGraphGeometry.h"
#include "ui/eq/EqResponseCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr float W = 700.0f, H = 300.0f;

    juce::Array<EqSetting> sixBands()
    {
        juce::Array<EqSetting> bands;
        for (int i = 0; i < 6; ++i)
            bands.add (EqSetting());
        return bands;
    }

    void place (EqSetting& band, EqSetting::Type type, float hz, float gain, int mode = 0)
    {
        band.reset();
        band.setType (type);
        band.setFrequency (hz);
        band.setGain (gain);
        band.setMode (mode);
        band.setOn (true);
        band.setEnabled (true);
    }
}

TEST (EqGraphGeometry, FrequencyAxisIsTheNoteScaleOverTheWidth)
{
    const EqGraphGeometry geometry (W, H, 34.0f);

    // Fractions of the width at which the grid lines and the type zones sit.
    struct Case { float hz; float fraction; };
    for (const auto& c : { Case { 100.0f, 0.29690596f }, Case { 1000.0f, 0.56994182f }, Case { 6000.0f, 0.7824058f },
                           Case { 10000.0f, 0.84298831f }, Case { 20000.0f, 0.92518008f }, Case { 440.0f, 69.0f / 146.0f } })
        EXPECT_NEAR (geometry.xOfFrequency (c.hz) / W, c.fraction, 2.0e-4f) << c.hz;

    EXPECT_EQ (geometry.xOfFrequency (0.0f), 0.0f);
    EXPECT_EQ (geometry.xOfFrequency (-50.0f), 0.0f);
    EXPECT_EQ (geometry.xOfFrequency (std::nanf ("")), 0.0f);
    EXPECT_EQ (geometry.xOfFrequency (1.0f), 0.0f);      // below note 0
    EXPECT_EQ (geometry.xOfFrequency (38000.0f), W);     // above note 146
    EXPECT_EQ (geometry.xOfFrequency (1.0e9f), W);

    // The inverse: note 0 at the left edge, note 146 at the right edge.
    EXPECT_NEAR (geometry.frequencyOfX (0.0f), 8.1758f, 0.02f);
    EXPECT_NEAR (geometry.frequencyOfX (W), 37589.0f, 40.0f);
    for (float hz : { 20.0f, 97.0f, 1000.0f, 4321.0f, 15000.0f })
        EXPECT_NEAR (geometry.frequencyOfX (geometry.xOfFrequency (hz)), hz, hz * 2.0e-3f) << hz;

    EXPECT_EQ (geometry.bandFrequencyOfX (0.0f), 10.0f);
    EXPECT_EQ (geometry.bandFrequencyOfX (W), 30000.0f);
}

TEST (EqGraphGeometry, GainAxisSpansTheVisibleRangeOverTheWholeHeight)
{
    const EqGraphGeometry geometry (W, H, 24.0f);
    EXPECT_FLOAT_EQ (geometry.yOfGain (24.0f), 0.0f);
    EXPECT_FLOAT_EQ (geometry.yOfGain (-24.0f), H);
    EXPECT_FLOAT_EQ (geometry.yOfGain (0.0f), H / 2.0f);
    EXPECT_FLOAT_EQ (geometry.yOfGain (12.0f), H / 4.0f);
    EXPECT_FLOAT_EQ (geometry.yOfGain (48.0f), -H / 2.0f); // beyond the range: off the graph, not clamped

    EqSetting band;
    band.gain = 12.0f;
    EXPECT_FLOAT_EQ (geometry.yOfBand (band), geometry.yOfGain (12.0f));
}

TEST (EqGraphGeometry, HitTestUsesHalfOpenBoxesInCyclicOrderAndSkipsFreeBands)
{
    auto bands = sixBands();
    const EqGraphGeometry geometry (W, H, 34.0f);
    const float r = 14.0f;

    place (bands.getReference (1), EqSetting::Bell, 1000.0f, 0.0f);
    place (bands.getReference (3), EqSetting::Bell, 1000.0f, 0.0f); // on top of band 1
    place (bands.getReference (4), EqSetting::Bell, 100.0f, 10.0f);
    bands.getReference (5) = bands.getReference (1);                                // same place, but free
    bands.getReference (5).on = false;

    const float cx = geometry.xOfFrequency (1000.0f), cy = H / 2.0f;

    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, cx, cy), 1);
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 2, cx, cy), 3);   // cycles on from the start
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 4, cx, cy), 1);   // wraps past the free band 5
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 7, cx, cy), 1);   // start taken modulo the count

    // Left and top edges belong to the box, right and bottom edges do not.
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, cx - r, cy - r), 1);
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, cx + r - 0.01f, cy + r - 0.01f), 1);
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, cx + r, cy), -1);
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, cx, cy + r), -1);
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, cx - r - 0.01f, cy), -1);

    // The wheel's extra margin widens the box.
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 10.0f, 0, cx + r + 5.0f, cy), 1);

    // Band 4 sits at +10 dB: its handle is above the middle by 10/34 of half the height.
    const float x4 = geometry.xOfFrequency (100.0f), y4 = H / 2.0f - 10.0f * (H / 2.0f) / 34.0f;
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, x4, y4), 4);
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (bands), r, 0.0f, 0, x4, H / 2.0f), -1);

    juce::Array<EqSetting> none;
    EXPECT_EQ (geometry.hitTest (eqtest::BandArray (none), r, 0.0f, 0, cx, cy), -1);
}

TEST (KivEqMidiNoteMap, NamesEveryNoteWithItsOctaveFromMinusFive)
{
    ASSERT_EQ (KivEqMidiNoteMap.size(), 204);
    EXPECT_EQ (KivEqMidiNoteMap[0], "C-5");
    EXPECT_EQ (KivEqMidiNoteMap[13], "C#-4");
    EXPECT_EQ (KivEqMidiNoteMap[60], "C0");
    EXPECT_EQ (KivEqMidiNoteMap[69], "A0");
    EXPECT_EQ (KivEqMidiNoteMap[70], "A#0");
    EXPECT_EQ (KivEqMidiNoteMap[127], "G5");
    EXPECT_EQ (KivEqMidiNoteMap[203], "B11");
}

TEST (EqResponseCurves, ColumnsAreFlooredFiniteAndSummedPerPlacement)
{
    auto bands = sixBands();
    place (bands.getReference (0), EqSetting::Notch, 1000.0f, 0.0f);        // exact zero somewhere
    place (bands.getReference (1), EqSetting::Bell, 200.0f, 9.0f);
    place (bands.getReference (2), EqSetting::LowShelf, 100.0f, -6.0f, 1); // left only
    place (bands.getReference (3), EqSetting::HighPass, 30.0f, 0.0f);
    bands.getReference (3).setDbOctave (5);
    place (bands.getReference (4), EqSetting::HighShelf, 5000.0f, 6.0f);
    bands.getReference (4).setEnabled (false);                              // drawn, not summed

    EqResponseCurves<EqFilterAdvanced> curves (bands);
    const EqGraphGeometry geometry (W, H, 34.0f);
    curves.computeColumns (geometry);

    ASSERT_EQ (curves.columns, (int) W);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (curves.isStale (i)) << i; // drawing takes the mark of bands in use
    EXPECT_TRUE (curves.isStale (5));

    float deepest = 0.0f;
    for (int i = 0; i < 5; ++i)
        for (float v : curves.bandColumns[(size_t) i])
        {
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_GE (v, EqResponseCurves<EqFilterAdvanced>::floorDb);
            deepest = std::min (deepest, v);
        }
    EXPECT_LT (deepest, -60.0f); // the notch and the steep high pass reach down far

    // The notch's exact centre and a pole-free but silent frequency come out floored, not -inf.
    curves.refreshBand (0);
    EXPECT_TRUE (std::isfinite (curves.bandMagnitude (0, 1000.0f)));

    EXPECT_TRUE (curves.placementUsed[0]);
    EXPECT_TRUE (curves.placementUsed[1]);
    EXPECT_FALSE (curves.placementUsed[2] || curves.placementUsed[3] || curves.placementUsed[4]);

    for (int x : { 10, 150, 300, 420, 600 })
    {
        const auto column = (size_t) x;
        const float stereo = curves.bandColumns[0][column] + curves.bandColumns[1][column] + curves.bandColumns[3][column];
        EXPECT_FLOAT_EQ (curves.sumColumns[0][column], stereo) << x;
        EXPECT_FLOAT_EQ (curves.sumColumns[1][column], curves.bandColumns[2][column]) << x;
        EXPECT_NEAR (curves.summedMagnitude (0, geometry.frequencyOfX ((float) x)), stereo, 1.0e-4f) << x;
    }

    // The bell's peak shows its gain.
    EXPECT_NEAR (curves.bandMagnitude (1, 200.0f), 9.0f, 0.1f);

    // Without a change nothing is redesigned: a silent edit stays undrawn until marked.
    bands.getReference (1).gain = 4.5f;
    curves.refreshBand (1);
    EXPECT_NEAR (curves.bandMagnitude (1, 200.0f), 9.0f, 0.1f);
    curves.markStale (1);
    curves.refreshBand (1);
    EXPECT_NEAR (curves.bandMagnitude (1, 200.0f), 4.5f, 0.1f);

    EXPECT_EQ (EqResponseCurves<EqFilterAdvanced>::floored (-std::numeric_limits<float>::infinity()), -120.0f);
    EXPECT_EQ (EqResponseCurves<EqFilterAdvanced>::floored (std::nanf ("")), -120.0f);
}
