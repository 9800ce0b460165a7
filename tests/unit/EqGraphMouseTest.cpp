#include "eq/EqScenes.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int graphWidth = 588, graphHeight = 288;
    using Mods = juce::ModifierKeys;

    struct MouseFixture : testing::Test
    {
        KivCore core;
        std::unique_ptr<KivGraphicEq<EqFilterAdvanced>> graph;

        juce::Array<EqSetting>& bands() { return core.getEngine().getEqBands(); }
        EqSetting& band (int i) { return bands().getReference (i); }

        void make (const juce::String& preset)
        {
            eqscenes::load (core, preset);
            graph = std::make_unique<KivGraphicEq<EqFilterAdvanced>> (core.getEqBands());
            graph->setSize (graphWidth, graphHeight);
        }

        juce::MouseEvent event (juce::Point<float> at, juce::Point<float> down, Mods mods = {}, int clicks = 1)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                     0.0f, 0.0f, 0.0f, 0.0f, graph.get(), graph.get(), now, down, now, clicks, at != down };
        }

        juce::Point<float> handle (int i)
        {
            const auto geo = graph->geometry();
            return { geo.xOfBand (band (i)), geo.yOfBand (band (i)) };
        }

        /** A plain press, then the drag with `mods` held (pressed at the press they would select instead). */
        void drag (juce::Point<float> from, juce::Point<float> to, Mods mods = {})
        {
            graph->mouseDown (event (from, from, Mods::leftButtonModifier));
            graph->mouseDrag (event ((from + to) / 2.0f, from, mods.withFlags (Mods::leftButtonModifier)));
            graph->mouseDrag (event (to, from, mods.withFlags (Mods::leftButtonModifier)));
            graph->mouseUp (event (to, from, mods));
        }

        void doubleClick (juce::Point<float> at)
        {
            graph->mouseDown (event (at, at, Mods::leftButtonModifier, 2));
            graph->mouseUp (event (at, at, {}, 2));
            graph->mouseDoubleClick (event (at, at, {}, 2));
        }

        void wheel (juce::Point<float> at, float dy)
        {
            juce::MouseWheelDetails details { 0.0f, dy, false, false, false };
            graph->mouseWheelMove (event (at, at), details);
        }
    };

    const juce::String twoBells = eqscenes::presetText ({ { EqSetting::Bell, 300.0f, 6.0f, 1.0f, 0, 2 },
                                                          { EqSetting::Bell, 3000.0f, -4.0f, 1.0f, 0, 0 } }, 24.0f);
}

TEST_F (MouseFixture, DoubleClickOnEmptySpaceCreatesTheTypeThePositionGives)
{
    make (twoBells);
    graph->selectEqWhenPossible (0); // stereo placement "right" is carried over

    struct Case { float fraction; EqSetting::Type type; bool hasGain; };
    const Case cases[] = { { 0.05f, EqSetting::HighPass, false }, { 0.2f, EqSetting::LowShelf, true },
                           { 0.79f, EqSetting::HighShelf, true }, { 0.9f, EqSetting::LowPass, false } };

    const float y = graphHeight * 0.25f; // +R/2 = +12 dB
    int expectedIndex = 2;
    for (const auto& c : cases)
    {
        const int before = graph->selectedBand;
        doubleClick ({ c.fraction * graphWidth, y });
        SCOPED_TRACE (c.fraction);
        ASSERT_EQ (graph->selectedBand, expectedIndex);
        const auto& b = band (expectedIndex);
        EXPECT_TRUE (b.on && b.enabled);
        EXPECT_EQ (b.type, c.type);
        EXPECT_NEAR (b.gain, c.hasGain ? 12.0f : 0.0f, 0.01f);
        EXPECT_NEAR (b.frequency, graph->geometry().bandFrequencyOfX (c.fraction * graphWidth), 0.01f);
        EXPECT_FLOAT_EQ (b.q, 0.70710677f);
        EXPECT_EQ (b.mode, band (before).mode);
        EXPECT_TRUE (b.dirty.load());
        ++expectedIndex;
        if (expectedIndex == 6)
            break;
    }

    // All six in use: a double click only selects.
    doubleClick ({ 0.5f * graphWidth, y });
    EXPECT_EQ (graph->selectedBand, 0);
    EXPECT_FALSE (band (0).type != EqSetting::Bell);

    // Double click on a handle frees the band and keeps its settings.
    const float kept = band (1).frequency;
    doubleClick (handle (1));
    EXPECT_FALSE (band (1).on);
    EXPECT_EQ (band (1).frequency, kept);
    doubleClick ({ 0.5f * graphWidth, graphHeight / 2.0f });
    EXPECT_TRUE (band (1).on);
    EXPECT_EQ (band (1).type, EqSetting::Bell);
}

TEST_F (MouseFixture, DragMovesGainAndFrequencyAbsolutelyWithModifierLocks)
{
    make (twoBells);
    const auto start = handle (0);
    const float perPixel = 24.0f / (graphHeight / 2.0f);

    drag (start, start + juce::Point<float> (40.0f, -30.0f));
    EXPECT_EQ (graph->selectedBand, 0);
    EXPECT_NEAR (band (0).gain, 6.0f + 30.0f * perPixel, 1.0e-3f);
    const auto geo = graph->geometry();
    EXPECT_NEAR (band (0).frequency, geo.frequencyOfX (geo.xOfFrequency (300.0f) + 40.0f), 0.01f);
    EXPECT_FALSE (graph->bandDragActive);

    // Ctrl keeps the gain, shift keeps the frequency.
    const float gain = band (0).gain, hz = band (0).frequency;
    drag (handle (0), handle (0) + juce::Point<float> (25.0f, 20.0f), Mods::ctrlModifier);
    EXPECT_FLOAT_EQ (band (0).gain, gain);
    EXPECT_GT (band (0).frequency, hz);
    const float hz2 = band (0).frequency;
    drag (handle (0), handle (0) + juce::Point<float> (25.0f, 20.0f), Mods::shiftModifier);
    EXPECT_EQ (graph->selectedBand, 0);
    EXPECT_FLOAT_EQ (band (0).frequency, hz2);

    // A boost past the top grows the visible range.
    drag (handle (1), { handle (1).x, -200.0f });
    EXPECT_GT (band (1).gain, 24.0f);
    EXPECT_NEAR (graph->visibleRange(), juce::jmin (48.0f, band (1).gain.load()), 1.0e-3f);

    // Far right: 30000 Hz at most.
    drag (handle (1), { 5000.0f, handle (1).y });
    EXPECT_EQ (band (1).frequency, 30000.0f);
}

TEST_F (MouseFixture, GainlessBandsStayAtZeroWhenDragged)
{
    make (eqscenes::presetText ({ { EqSetting::LowPass, 5000.0f, 0.0f, 0.7071f, 1, 0 } }, 24.0f));
    drag (handle (0), handle (0) + juce::Point<float> (0.0f, -50.0f));
    EXPECT_EQ (band (0).gain, 0.0f);
}

TEST_F (MouseFixture, ShiftClickRubberBandAndMultiBandDrag)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 100.0f, 6.0f, 1.0f, 0, 0 },
                                  { EqSetting::Bell, 1000.0f, 6.0f, 1.0f, 0, 0 },
                                  { EqSetting::Bell, 5000.0f, -4.0f, 1.0f, 0, 0 } }, 24.0f));

    graph->mouseDown (event (handle (2), handle (2), Mods (Mods::leftButtonModifier | Mods::shiftModifier)));
    graph->mouseUp (event (handle (2), handle (2), Mods::shiftModifier));
    EXPECT_EQ (graph->selectedBand, 0); // shift-click does not select
    EXPECT_EQ (graph->multiSelection.selection, juce::Array<int> ({ 2 }));

    // Rubber band from empty space around bands 1 and 2 replaces the list.
    const juce::Point<float> from { handle (1).x - 20.0f, 5.0f }, to { handle (2).x + 20.0f, graphHeight - 5.0f };
    drag (from, to);
    EXPECT_EQ (graph->multiSelection.selection, juce::Array<int> ({ 1, 2 }));
    EXPECT_EQ (graph->selectedBand, 1); // the list's first band, as the selected one was outside

    // Width 5 selects nothing and keeps the list.
    drag ({ 10.0f, 10.0f }, { 15.0f, graphHeight - 10.0f });
    EXPECT_TRUE (graph->multiSelection.selection.isEmpty()); // the click on empty space empties it

    // A plain drag of a listed band carries its gain change over to the others.
    graph->multiSelection.selection = { 1, 2 };
    const float perPixel = 24.0f / (graphHeight / 2.0f);
    drag (handle (1), handle (1) + juce::Point<float> (0.0f, -6.0f / perPixel));
    EXPECT_NEAR (band (1).gain, 12.0f, 0.01f);
    EXPECT_NEAR (band (2).gain, -8.0f, 0.02f);
    EXPECT_NEAR (band (0).gain, 6.0f, 1.0e-6f); // not listed
}

TEST_F (MouseFixture, WheelAndRightClickChangeQSlopeAndTheRange)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 1000.0f, 20.0f, 1.0f, 0, 0 },
                                  { EqSetting::HighPass, 100.0f, 0.0f, 0.7071f, 2, 0 },
                                  { EqSetting::LowShelf, 200.0f, -30.0f, 0.7071f, 0, 0 } }, 24.0f));

    wheel (handle (0), 0.25f);
    EXPECT_NEAR (band (0).q, 0.5f, 1.0e-6f);
    wheel (handle (1), 1.0f);
    EXPECT_EQ (band (1).dbOctave, 1);
    wheel (handle (1), -1.0f);
    wheel (handle (1), -1.0f);
    EXPECT_EQ (band (1).dbOctave, 3);

    wheel ({ graphWidth - 5.0f, 5.0f }, 0.5f);
    EXPECT_FLOAT_EQ (graph->visibleRange(), 28.0f);
    wheel ({ graphWidth - 5.0f, 5.0f }, 10.0f);
    EXPECT_FLOAT_EQ (graph->visibleRange(), 48.0f);

    // Right click on empty space fits the range to the largest gain + 6.
    graph->mouseDown (event ({ graphWidth - 5.0f, 5.0f }, { graphWidth - 5.0f, 5.0f }, Mods::rightButtonModifier));
    EXPECT_FLOAT_EQ (graph->visibleRange(), 36.0f);
}

// The visible range belongs to the instance, not to one editor: a second
// editor of it shows what the first set and redraws its scales (no band in use,
// so nothing else asks for it), the next editor after a close finds it, and the
// host state carries it.
TEST_F (MouseFixture, TheVisibleRangeIsTheInstancesForEveryEditorAndTheState)
{
    make (eqscenes::presetText ({}, 24.0f));
    KivGraphicEq<EqFilterAdvanced> second (core.getEqBands());
    second.setSize (graphWidth, graphHeight);
    const auto drawSecond = [&]
    {
        juce::Image image (juce::Image::ARGB, graphWidth, graphHeight, true);
        juce::Graphics g (image);
        second.paintEntireComponent (g, true);
    };
    drawSecond();
    ASSERT_FALSE (second.needsRepaint());

    wheel ({ graphWidth - 5.0f, 5.0f }, -1.0f);
    EXPECT_FLOAT_EQ (graph->visibleRange(), 16.0f);
    EXPECT_FLOAT_EQ (second.visibleRange(), 16.0f);
    EXPECT_TRUE (second.needsRepaint());
    drawSecond();
    EXPECT_FALSE (second.needsRepaint());
    EXPECT_FLOAT_EQ (second.geometry().range, 16.0f);

    juce::MemoryBlock state;
    core.getStateInformation (state);
    graph.reset(); // the host closes one editor
    eqscenes::load (core, eqscenes::presetText ({}, 40.0f));
    EXPECT_FLOAT_EQ (second.visibleRange(), 40.0f);
    EXPECT_TRUE (second.needsRepaint()) << "a load that changes only the range is drawn too";

    core.setStateInformation (state.getData(), (int) state.getSize());
    graph = std::make_unique<KivGraphicEq<EqFilterAdvanced>> (core.getEqBands());
    EXPECT_FLOAT_EQ (graph->visibleRange(), 16.0f);
    EXPECT_FLOAT_EQ (second.visibleRange(), 16.0f);
}

TEST_F (MouseFixture, EditsTravelWithThePresetAndTheHostState)
{
    make (twoBells);
    drag (handle (0), handle (0) + juce::Point<float> (30.0f, -24.0f));
    doubleClick ({ 0.9f * graphWidth, graphHeight / 2.0f }); // a low pass as band 2
    wheel (handle (1), 0.25f);
    const EqSetting edited[] = { band (0), band (1), band (2) };

    const auto saved = core.getCurrentProgramStateInformationAsXml ("edited");
    juce::MemoryBlock state;
    core.getStateInformation (state);

    eqscenes::load (core, twoBells); // the edits are gone
    ASSERT_NE (band (0).gain, edited[0].gain);
    ASSERT_FALSE (band (2).on);

    const auto expectRestored = [&]
    {
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_TRUE (band (i).on);
            EXPECT_EQ (band (i).type, edited[i].type);
            EXPECT_NEAR (band (i).gain, edited[i].gain, 1.0e-3f);
            EXPECT_NEAR (band (i).frequency, edited[i].frequency, edited[i].frequency * 1.0e-4f);
            EXPECT_NEAR (band (i).q, edited[i].q, 1.0e-3f);
        }
    };

    auto copy = saved;
    core.setStateInformationFromXml (&copy, "edited");
    expectRestored();

    eqscenes::load (core, twoBells);
    core.setStateInformation (state.getData(), (int) state.getSize());
    expectRestored();
}

TEST_F (MouseFixture, TheBandEditorFollowsTheHoveredHandleAndHidesFarAway)
{
    make (twoBells);
    auto& editor = *graph->bandEditor;
    EXPECT_FALSE (editor.isVisible());

    graph->mouseMove (event (handle (1), handle (1)));
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.band, &band (1));
    EXPECT_EQ (graph->selectedBand, 0); // hovering does not select
    EXPECT_EQ (editor.frequencyEditor.getText(), "3000");

    const auto far = juce::Point<float> ((float) editor.getBounds().getCentreX() + editor.getWidth(), (float) editor.getBounds().getCentreY());
    graph->mouseMove (event (far, far));
    EXPECT_FALSE (editor.isVisible());
    EXPECT_FALSE (editor.typeStrip->isVisible());
    EXPECT_FLOAT_EQ (graph->pointerX, far.x);

    graph->mouseExit (event ({ -5.0f, -5.0f }, { -5.0f, -5.0f }));
    EXPECT_EQ (graph->pointerX, -1.0f);
}

// With several bands listed, the others follow the move the dragged band made:
// pushed past 30 kHz (or the wheel past Q 40) it stops, and so do they, and
// brought back every band is where it was.
TEST_F (MouseFixture, MultiBandCarryOverStopsAtTheLimitsAndComesBack)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 5000.0f, 6.0f, 20.0f, 0, 0 },
                                  { EqSetting::Bell, 1000.0f, 6.0f, 10.0f, 0, 0 },
                                  { EqSetting::Bell, 200.0f, -4.0f, 1.0f, 0, 0 } }, 24.0f));
    graph->selectEqWhenPossible (0);
    graph->multiSelection.selection = { 0, 1, 2 };
    ASSERT_EQ (graph->multiSelection.currentBand, 0);

    // One gesture out past the right edge in many steps, and back.
    const auto start = handle (0);
    const auto mods = Mods (Mods::leftButtonModifier | Mods::commandModifier); // frequency only
    graph->mouseDown (event (start, start, Mods::leftButtonModifier));
    for (int step = 1; step <= 40; ++step)
        graph->mouseDrag (event (start + juce::Point<float> ((float) step * 20.0f, 0.0f), start, mods));
    EXPECT_FLOAT_EQ (band (0).frequency, 30000.0f);
    EXPECT_NEAR (band (1).frequency, 6000.0f, 1.0f);
    EXPECT_NEAR (band (2).frequency, 1200.0f, 0.5f);
    for (int step = 39; step >= 0; --step)
        graph->mouseDrag (event (start + juce::Point<float> ((float) step * 20.0f, 0.0f), start, mods));
    graph->mouseUp (event (start, start, {}));
    EXPECT_NEAR (band (0).frequency, 5000.0f, 1.0f);
    EXPECT_NEAR (band (1).frequency, 1000.0f, 0.5f);
    EXPECT_NEAR (band (2).frequency, 200.0f, 0.1f);

    // The wheel on the selected band: Q 20 to the limit 40 carries +20 once;
    // further turns against the limit carry nothing.
    for (int turn = 0; turn < 6; ++turn)
        wheel (handle (0), -0.25f);
    EXPECT_FLOAT_EQ (band (0).q, 40.0f);
    EXPECT_NEAR (band (1).q, 30.0f, 1.0e-3f);
    EXPECT_NEAR (band (2).q, 21.0f, 1.0e-3f);
}

// Text typed into the band editor and not yet committed, then a drag or the
// wheel on the same band: the commit writes only the typed field, so the drag
// is not undone.
TEST_F (MouseFixture, TypedTextDoesNotUndoAGraphEdit)
{
    make (twoBells);
    graph->selectEqWhenPossible (0);
    auto& editor = *graph->bandEditor;
    ASSERT_EQ (editor.band, &band (0));

    editor.qEditor.setText ("2", true);
    drag (handle (0), handle (0) + juce::Point<float> (30.0f, -24.0f));
    const float draggedFrequency = band (0).frequency, draggedGain = band (0).gain;
    ASSERT_GT (draggedFrequency, 310.0f);
    ASSERT_GT (draggedGain, 6.5f);
    editor.textEditorFocusLost (editor.qEditor);
    EXPECT_NEAR (band (0).frequency, draggedFrequency, 1.0e-3f);
    EXPECT_FLOAT_EQ (band (0).gain, draggedGain);
    EXPECT_FLOAT_EQ (band (0).q, 2.0f);

    editor.gainEditor.setText ("-2", true);
    wheel (handle (0), 0.25f);
    const float wheeledQ = band (0).q;
    ASSERT_FLOAT_EQ (wheeledQ, 1.0f);
    editor.textEditorFocusLost (editor.gainEditor);
    EXPECT_NEAR (band (0).frequency, draggedFrequency, 1.0e-3f);
    EXPECT_FLOAT_EQ (band (0).q, wheeledQ);
    EXPECT_FLOAT_EQ (band (0).gain, -2.0f);
}

// Text pending for one band while another is hovered: the editor beside the
// hovered handle shows that band and acts on it; the text went to its band.
TEST_F (MouseFixture, TheBandEditorShowsAndActsOnTheSameBand)
{
    make (eqscenes::presetText ({ { EqSetting::Bell, 300.0f, 6.0f, 1.0f, 0, 0 },
                                  { EqSetting::LowPass, 3000.0f, 0.0f, 0.7071f, 3, 0 } }, 24.0f));
    graph->selectEqWhenPossible (0);
    auto& editor = *graph->bandEditor;
    editor.frequencyEditor.setText ("440", true);

    graph->mouseMove (event (handle (1), handle (1)));
    ASSERT_EQ (editor.band, &band (1));
    EXPECT_EQ (editor.frequencyEditor.getText(), "3000");
    EXPECT_EQ (editor.typeBox->getSelectedId(), EqSetting::LowPass + 1);
    EXPECT_EQ (editor.slopeBox.getSelectedId(), 4);
    EXPECT_FLOAT_EQ (band (0).frequency, 440.0f);

    editor.slopeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (band (1).dbOctave, 1);
    EXPECT_EQ (band (0).dbOctave, 0);
}
