#include "eq/EqScenes.h"
#include "EqTestSupport.h"
#include "engine/shared/ParamIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    constexpr int W = 588, H = 288; // the graph inside the FX panel's 600-wide EQ section

    juce::Array<EqSetting>& bandsOf (KivCore& core) { return core.getEngine().getEqBands(); }

    juce::Image paintGraph (juce::Component& graph)
    {
        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g (image);
        graph.paintEntireComponent (g, true);
        return image;
    }

    /** Largest channel difference between two pixels. */
    int distance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    }

    /** Whether some pixel of the column within +-3 of y has the colour (within tolerance). */
    bool columnHas (const juce::Image& image, int x, float y, juce::Colour colour, int tolerance)
    {
        for (int dy = -3; dy <= 3; ++dy)
        {
            const int py = juce::roundToInt (y) + dy;
            if (py >= 0 && py < image.getHeight() && distance (image.getPixelAt (x, py), colour) <= tolerance)
                return true;
        }
        return false;
    }

    struct GraphFixture : testing::Test
    {
        KivCore core;
        std::unique_ptr<KivGraphicEq<EqFilterAdvanced>> graph;

        void make (const juce::String& preset)
        {
            eqscenes::load (core, preset);
            graph = std::make_unique<KivGraphicEq<EqFilterAdvanced>> (core.getEqBands());
            graph->setSize (W, H);
        }
    };
}

TEST_F (GraphFixture, RepaintingStopsOnceEveryChangeIsDrawnAlsoWithUnusedBands)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 1000.0f, 6.0f, 1.0f, 0, 0 },
                                  { EqSetting::Notch, 3000.0f, 0.0f, 4.0f, 0, 0 } }, 24.0f));
    auto& bands = bandsOf (core);
    EXPECT_TRUE (graph->needsRepaint());

    paintGraph (*graph);
    EXPECT_FALSE (graph->needsRepaint());
    // The load's reset left the four unused bands flagged; the drawing skips them.
    EXPECT_TRUE (graph->curves.isStale (4) && ! graph->shown.getReference (4).on);

    // An unused band with dynamics on (a preset may carry that) does not count either.
    bands.getReference (5).setDynamicEnabled (true);
    paintGraph (*graph);
    EXPECT_FALSE (graph->needsRepaint());

    // An edit asks for one more drawing.
    bands.getReference (0).setGain (-3.0f);
    EXPECT_TRUE (graph->needsRepaint());
    paintGraph (*graph);
    EXPECT_FALSE (graph->needsRepaint());

    // A band in use with dynamics moves with its dynamic gain: keep drawing.
    bands.getReference (0).setDynamicEnabled (true);
    paintGraph (*graph);
    EXPECT_TRUE (graph->needsRepaint());
    bands.getReference (0).setEnabled (false);
    paintGraph (*graph);
    EXPECT_FALSE (graph->needsRepaint());
}

TEST_F (GraphFixture, DrawsFlooredCurvesTheSumAndTheHandles)
{
    make (eqscenes::mainTypes());
    const auto image = paintGraph (*graph);
    const auto geo = graph->geometry();
    ASSERT_FLOAT_EQ (geo.range, 24.0f);

    for (size_t i = 0; i < 6; ++i)
        for (float v : graph->curves.bandColumns[i])
            ASSERT_TRUE (std::isfinite (v) && v >= -120.0f) << i;

    // The stereo sum curve (0xcccccccc over the dark background) at a few columns.
    for (int x : { 150, 250, 330, 420 })
    {
        const float y = geo.yOfGain (graph->curves.sumColumns[0][(size_t) x]);
        if (y > 4.0f && y < H - 4.0f)
        {
            EXPECT_TRUE (columnHas (image, x, y, juce::Colour (0xffb0b0b0), 0x30)) << x;
        }
    }

    // Each handle's disc in its band colour (above its centre: the 0 dB line crosses gain-less handles); the selected band (0) has a ring.
    auto& bands = bandsOf (core);
    for (int i = 0; i < 6; ++i)
    {
        const int hx = juce::roundToInt (geo.xOfBand (bands.getReference (i))), hy = juce::roundToInt (geo.yOfBand (bands.getReference (i)));
        if (hx > 20 && hx < W - 20)
        {
            EXPECT_LE (distance (image.getPixelAt (hx, hy - 4), graph->bandColours[i]), 0x20) << i;
        }
    }
    EXPECT_EQ (graph->selectedBand, 0);

    // Background away from curves and scales.
    EXPECT_EQ (image.getPixelAt (W - 20, 5), juce::Colour (0xff202020));
}

TEST_F (GraphFixture, NoBandInUseShowsTheFlatLineAndNoSelection)
{
    make (eqscenes::presetText ({}, 24.0f));
    EXPECT_EQ (graph->selectedBand, -1);
    const auto image = paintGraph (*graph);
    for (int x : { 50, 300, 500 })
        EXPECT_TRUE (columnHas (image, x, H / 2.0f, juce::Colour (0xffb0b0b0), 0x30)) << x;
}

TEST_F (GraphFixture, PlacementsSumApartAndSelectionRingsShow)
{
    make (eqscenes::placements());
    const auto geo = graph->geometry();
    const auto plain = paintGraph (*graph);

    // The left band's peak shows on the red-tinted left sum, not on the stereo line.
    const int xLeft = juce::roundToInt (geo.xOfFrequency (250.0f));
    EXPECT_NEAR (graph->curves.sumColumns[1][(size_t) xLeft], -8.0f, 0.3f);
    EXPECT_NEAR (graph->curves.sumColumns[0][(size_t) xLeft], 0.0f, 1.0f);
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_TRUE (graph->curves.placementUsed[(size_t) mode]) << mode;

    // Multi-selection: a wide soft ring around each listed handle.
    graph->multiSelection.toggle (2);
    graph->multiSelection.toggle (4);
    const auto selected = paintGraph (*graph);
    auto& bands = bandsOf (core);
    for (int i : { 2, 4 })
    {
        const int hx = juce::roundToInt (geo.xOfBand (bands.getReference (i))), hy = juce::roundToInt (geo.yOfBand (bands.getReference (i)));
        const int ringX = hx + 26;
        EXPECT_GT (distance (selected.getPixelAt (ringX, hy), plain.getPixelAt (ringX, hy)), 4) << i;
    }
    const int hx1 = juce::roundToInt (geo.xOfBand (bands.getReference (1))), hy1 = juce::roundToInt (geo.yOfBand (bands.getReference (1)));
    EXPECT_EQ (selected.getPixelAt (hx1 + 26, hy1), plain.getPixelAt (hx1 + 26, hy1));
}

TEST_F (GraphFixture, SelectionFallsBackToTheFirstBandInUseAndEmptiesTheList)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 1000.0f, 6.0f, 1.0f, 0, 0 },
                                  { EqSetting::Bell, 2000.0f, 6.0f, 1.0f, 0, 0 } }, 24.0f));
    graph->multiSelection.toggle (1);
    graph->selectEqWhenPossible (1);
    EXPECT_EQ (graph->selectedBand, 1);
    EXPECT_EQ (graph->multiSelection.currentBand, 1);
    EXPECT_TRUE (graph->multiSelection.selection.isEmpty());

    graph->selectEqWhenPossible (4); // not in use
    EXPECT_EQ (graph->selectedBand, 0);
    graph->selectEqWhenPossible (-1);
    EXPECT_EQ (graph->selectedBand, 0);

    for (auto& band : bandsOf (core))
        band.on = false;
    graph->selectEqWhenPossible (0);
    EXPECT_EQ (graph->selectedBand, -1);
    EXPECT_EQ (graph->multiSelection.currentBand, -1);
}

TEST_F (GraphFixture, AStateLoadWithAMultiSelectionChangesEachBandAlone)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 1000.0f, 6.0f, 1.0f, 0, 0 },
                                  { EqSetting::Bell, 3000.0f, -2.0f, 1.0f, 0, 0 } }, 24.0f));
    graph->selectEqWhenPossible (0);
    graph->multiSelection.selection.addArray ({ 0, 1 });
    graph->multiSelection.beginGainGesture (0);
    graph->multiSelection.beginGainGesture (1);

    eqscenes::load (core, eqscenes::presetText ({ { EqSetting::Bell, 500.0f, 12.0f, 2.0f, 0, 0 },
                                                  { EqSetting::LowShelf, 200.0f, -6.0f, 0.7071f, 0, 0 } }, 24.0f));
    const auto& bands = bandsOf (core);
    EXPECT_FLOAT_EQ (bands.getReference (0).gain, 12.0f);
    EXPECT_FLOAT_EQ (bands.getReference (1).gain, -6.0f);
    EXPECT_FLOAT_EQ (bands.getReference (1).frequency, 200.0f);
    EXPECT_FLOAT_EQ (bands.getReference (1).q, 0.7071f);

    // The drawing follows the load.
    EXPECT_TRUE (graph->needsRepaint());
    paintGraph (*graph);
    EXPECT_FALSE (graph->needsRepaint());
}

TEST (EqMultiSelection, CarryOverRulesActOnlyFromTheCurrentBandOneLevelDeep)
{
    juce::Array<EqSetting> bands;
    for (int i = 0; i < 6; ++i)
        bands.add (EqSetting());
    eqtest::BandArray view (bands);
    MultiSelectionHandler handler (view);
    handler.selection.addArray ({ 1, 3, 5 });
    handler.currentBand = 1;
    bands.getReference (1).type = EqSetting::Bell;
    bands.getReference (3).type = EqSetting::LowShelf;
    bands.getReference (5).type = EqSetting::Notch;
    bands.getReference (3).gain = -4.0f;
    for (int k : { 1, 3, 5 })
        handler.beginGainGesture (k);
    EXPECT_FLOAT_EQ (handler.gainAtGestureStart (3), -4.0f);

    // Dragged from +6 to +12 dB: gains move proportionally.
    bands.getReference (3).dirty = false;
    handler.setGain (1, 6.0f, 12.0f);
    EXPECT_FLOAT_EQ (bands.getReference (3).gain, -8.0f);
    EXPECT_TRUE (bands.getReference (3).dirty.load());
    EXPECT_FLOAT_EQ (bands.getReference (5).gain, 0.0f); // a notch has no gain
    // From near 0 dB: by the same offset, from the band's own start.
    handler.setGain (1, 0.5f, 3.5f);
    EXPECT_FLOAT_EQ (bands.getReference (3).gain, -1.0f);

    // A band other than the current one is not a source.
    handler.setFrequencyFactor (3, 2.0f);
    EXPECT_FLOAT_EQ (bands.getReference (1).frequency, 1000.0f);
    handler.setFrequencyFactor (1, 40.0f);
    EXPECT_FLOAT_EQ (bands.getReference (3).frequency, 30000.0f);
    EXPECT_FLOAT_EQ (bands.getReference (1).frequency, 1000.0f); // the source itself is not touched

    handler.setDbOctave (1, 3);
    EXPECT_EQ (bands.getReference (3).dbOctave, 3);
    EXPECT_EQ (bands.getReference (5).dbOctave, 0);

    handler.setQDelta (1, -100.0f);
    EXPECT_FLOAT_EQ (bands.getReference (3).q, 40.0f);
}

TEST (EqPanel, SwitchFollowsEqOnAndOnlyDimsTheGraph)
{
    KivCore core;
    auto* eqOn = core.getParams().treeState->getParameter (paramEqOn);
    ASSERT_NE (eqOn, nullptr);
    eqOn->setValueNotifyingHost (0.0f);

    EqComponent panel (core.getEqBands(), *core.getParams().treeState);
    panel.setSize (600, 300);
    EXPECT_EQ (panel.graph->getBounds(), juce::Rectangle<int> (6, 6, 588, 288));
    EXPECT_EQ (panel.onButton->getBounds(), juce::Rectangle<int> (6, 6, 48, 30));
    EXPECT_FLOAT_EQ (panel.graph->getAlpha(), 0.4f);

    eqOn->setValueNotifyingHost (1.0f); // from the host
    EXPECT_TRUE (panel.onButton->getToggleState());
    EXPECT_FLOAT_EQ (panel.graph->getAlpha(), 1.0f);

    panel.onButton->triggerClick(); // from the switch; the click arrives as a message
    for (int i = 0; i < 250 && panel.onButton->getToggleState(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (panel.onButton->getToggleState());
    EXPECT_LT (eqOn->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (panel.graph->getAlpha(), 0.4f);

    // A tiny panel lays out without negative sizes.
    panel.setSize (8, 8);
    EXPECT_EQ (panel.graph->getWidth(), 0);
}

// A host restoring states on its own thread while the graph draws: each band
// drawn is one state's band, whole, never fields of two.
TEST_F (GraphFixture, DrawsWholeBandsWhileAHostRestoresStatesOnItsOwnThread)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 1000.0f, 6.0f, 1.0f, 0, 0 },
                                  { EqSetting::HighShelf, 5000.0f, -4.0f, 0.7071f, 0, 1 } }, 24.0f));
    auto& bands = bandsOf (core);
    juce::MemoryBlock stateA, stateB;
    core.getStateInformation (stateA);
    const std::vector<EqSetting> bandsA { bands.getReference (0), bands.getReference (1) };
    eqscenes::load (core, eqscenes::presetText ({ { EqSetting::LowShelf, 150.0f, -9.0f, 2.0f, 0, 2 },
                                                  { EqSetting::Notch, 300.0f, 0.0f, 4.0f, 0, 3 } }, 12.0f));
    core.getStateInformation (stateB);
    const std::vector<EqSetting> bandsB { bands.getReference (0), bands.getReference (1) };

    const auto same = [] (const EqSetting& x, const EqSetting& y)
    {
        return x.on == y.on && x.type == y.type && x.frequency == y.frequency && x.gain == y.gain && x.q == y.q
            && x.mode == y.mode && x.dbOctave == y.dbOctave;
    };

    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int k = 0; k < 100; ++k)
        {
            const auto& state = k % 2 == 0 ? stateA : stateB;
            core.setStateInformation (state.getData(), (int) state.getSize());
        }
        done = true;
    });

    int paints = 0, torn = 0;
    while (! done.load() || paints == 0)
    {
        paintGraph (*graph);
        ++paints;
        for (size_t i = 0; i < 2; ++i)
            if (! same (graph->shown.getReference ((int) i), bandsA[i]) && ! same (graph->shown.getReference ((int) i), bandsB[i]))
                ++torn;
        const float range = graph->drawnRange;
        if (range != 24.0f && range != 12.0f)
            ++torn;
    }
    host.join();
    EXPECT_EQ (torn, 0) << paints << " drawings";

    // The last state is the one drawn.
    paintGraph (*graph);
    EXPECT_TRUE (same (graph->shown.getReference (0), bandsB[0]));
    EXPECT_FLOAT_EQ (graph->geometry().range, 12.0f);
}
