/*
 * Tests the per-band editor of the graphic EQ, which shows a band's values as text, writes typed
 * text back to the band with clamping when the frequency field loses focus, and reports each
 * change through IParamChangedCallback. It shows or hides controls by band type. The fixture holds
 * two bands with different frequencies, so a write to the wrong band shows up. setBand points the
 * editor at a band and refreshes its fields, updateValues refreshes them after the band has
 * changed, and commit stands in for the focus loss. The last two tests run the editor inside a
 * whole graph over a loaded preset.
 */
#include "eq/EqScenes.h"

#include <gtest/gtest.h>

namespace
{
    struct RecordingCallback : IParamChangedCallback
    {
        // Counts every notification, and separately those flagged as removals or type changes.
        int calls = 0, removals = 0, typeChanges = 0;
        void parameterChanged (bool removed, bool typeChanged) override
        {
            ++calls;
            removals += removed ? 1 : 0;
            typeChanges += typeChanged ? 1 : 0;
        }
    };

    struct EditorFixture : testing::Test
    {
        RecordingCallback callback;
        // The bounds expected later hold only for size unit 14 together with the 233 by 49 size
        // set below.
        KivGraphicEqSetting editor { callback, 14.0f };
        EqSetting a, b;

        EditorFixture()
        {
            editor.setSize (233, 49);
            for (auto* band : { &a, &b })
            {
                band->reset();
                band->on = band->enabled = true;
            }
            a.frequency = 1000.0f;
            b.frequency = 5000.0f;
        }

        /** What typing does: the text changes with notification. */
        static void type (juce::TextEditor& field, const juce::String& text) { field.setText (text, true); }
        // Focus loss on the frequency field commits all three fields at once, as the commit tests
        // show.
        void commit() { editor.textEditorFocusLost (editor.frequencyEditor); }
    };
}

TEST_F (EditorFixture, ShowsTheBandsValuesAndTheControlsItsTypeHas)
{
    a.frequency = 440.9f;
    a.q = 0.70710677f;
    a.gain = -3.5f;
    editor.setBand (&a);
    // Frequency text drops the fraction (440.9 shows as "440"), q shows three decimals and gain
    // two.
    EXPECT_EQ (editor.frequencyEditor.getText(), "440");
    EXPECT_EQ (editor.qEditor.getText(), "0.707");
    EXPECT_EQ (editor.gainEditor.getText(), "-3.50");
    EXPECT_EQ (editor.typeBox->getSelectedId(), 1);

    struct Case { EqSetting::Type type; bool gain, slope, invert; };
    for (const auto& c : { Case { EqSetting::Bell, true, false, true }, Case { EqSetting::LowPass, false, true, false },
                           Case { EqSetting::Notch, false, true, false }, Case { EqSetting::Tilt, true, false, false },
                           Case { EqSetting::AllPass, false, true, false } })
    {
        a.setType (c.type);
        editor.updateValues();
        SCOPED_TRACE ((int) c.type);
        EXPECT_EQ (editor.gainEditor.isVisible(), c.gain);
        EXPECT_EQ (editor.gainLabel.isVisible(), c.gain);
        EXPECT_EQ (editor.slopeBox.isVisible(), c.slope);
        EXPECT_EQ (editor.invertButton->isVisible(), c.invert);
        // Every type with a slope box has it enabled, except Notch.
        EXPECT_EQ (editor.slopeBox.isEnabled(), c.type != EqSetting::Notch);
    }
    // The loop ends on AllPass, which has no type-box entry, so the selected id is 0.
    EXPECT_EQ (editor.typeBox->getSelectedId(), 0); // all pass has no item

    // The layout at the size unit 14.
    EXPECT_EQ (editor.typeBox->getBounds(), juce::Rectangle<int> (6, 12, 32, 24));
    EXPECT_EQ (editor.frequencyEditor.getBounds(), juce::Rectangle<int> (44, 6, 53, 16));
    EXPECT_EQ (editor.slopeBox.getBounds(), juce::Rectangle<int> (38, 21, 101, 26));
    EXPECT_EQ (editor.qEditor.getBounds(), juce::Rectangle<int> (154, 6, 53, 16));
    EXPECT_EQ (editor.invertButton->getBounds(), juce::Rectangle<int> (155, 25, 16, 16));
    EXPECT_EQ (editor.removeButton->getBounds(), juce::Rectangle<int> (209, 25, 16, 16));
}

TEST_F (EditorFixture, CommitWritesAllThreeFieldsClampedAsTyped)
{
    editor.setBand (&a);
    struct Case { const char* hz; const char* q; const char* gain; float hzOut, qOut, gainOut; };
    // Each field clamps on its own: 50000 Hz becomes 30000 and 5 Hz becomes 10, q 0 becomes 0.025
    // and q 100 becomes 40, and -40 dB becomes -36. An empty frequency gives 10, and a lone "-"
    // gives gain 0.
    for (const auto& c : { Case { "50000", "0", "-40", 30000.0f, 0.025f, -36.0f }, Case { "5", "100", "+7.5", 10.0f, 40.0f, 7.5f },
                           Case { "", "1.234", "-", 10.0f, 1.234f, 0.0f }, Case { "99", "0.5", "3.25", 99.0f, 0.5f, 3.25f } })
    {
        type (editor.frequencyEditor, c.hz);
        type (editor.qEditor, c.q);
        type (editor.gainEditor, c.gain);
        // Cleared first, so the check below proves that this commit set it.
        a.dirty = false;
        commit();
        SCOPED_TRACE (c.hz);
        EXPECT_FLOAT_EQ (a.frequency, c.hzOut);
        EXPECT_FLOAT_EQ (a.q, c.qOut);
        EXPECT_FLOAT_EQ (a.gain, c.gainOut);
        EXPECT_TRUE (a.dirty.load());
    }
    // Each of the four commits wrote values, and each was reported once.
    EXPECT_EQ (callback.calls, 4);

    // A gain left in the hidden field does not reach a band without gain.
    a.setType (EqSetting::LowPass);
    editor.updateValues();
    type (editor.gainEditor, "12");
    commit();
    // The expected 0, not the last committed 3.25, shows that the typed "12" was not written.
    EXPECT_EQ (a.gain, 0.0f);
}

TEST_F (EditorFixture, TextTypedForABandGoesThereBeforeAnotherBandIsShown)
{
    editor.setBand (&a);
    type (editor.frequencyEditor, "2000");

    // The graph hands over a hovered band: the editor shows and acts on it,
    // and what was typed has gone to the band it was typed for.
    b.setType (EqSetting::LowPass);
    b.dbOctave = 3;
    // Switching bands first commits the pending text to a, then shows b and leaves no typing
    // pending.
    editor.setBand (&b);
    EXPECT_EQ (a.frequency, 2000.0f);
    EXPECT_EQ (b.frequency, 5000.0f);
    EXPECT_EQ (editor.frequencyEditor.getText(), "5000");
    EXPECT_EQ (editor.typeBox->getSelectedId(), EqSetting::LowPass + 1);
    // The slope box id is dbOctave + 1, so 3 shows as 4; the type-box id is likewise type + 1.
    EXPECT_EQ (editor.slopeBox.getSelectedId(), 4);
    EXPECT_FALSE (editor.isTyping());

    commit(); // a later focus loss writes nothing more
    EXPECT_EQ (a.frequency, 2000.0f);
    EXPECT_EQ (b.frequency, 5000.0f);
}

TEST_F (EditorFixture, CommitWritesOnlyTheFieldsTypedInto)
{
    a.q = 1.0f;
    a.gain = 3.0f;
    editor.setBand (&a);
    type (editor.qEditor, "2");

    // The band moves meanwhile (a drag hands the same band over again): the
    // untouched fields follow it, the typed one keeps the text.
    a.frequency = 3000.0f;
    a.gain = -6.0f;
    editor.setBand (&a);
    EXPECT_EQ (editor.frequencyEditor.getText(), "3000");
    EXPECT_EQ (editor.gainEditor.getText(), "-6.00");
    EXPECT_EQ (editor.qEditor.getText(), "2");

    // The gain field still holds "-6.00" as text, but the commit writes only the typed q, so the
    // newer 9 survives.
    a.gain = 9.0f; // and once more without a refresh (the wheel)
    const int before = callback.calls;
    commit();
    EXPECT_EQ (a.frequency, 3000.0f);
    EXPECT_EQ (a.gain, 9.0f);
    EXPECT_EQ (a.q, 2.0f);
    EXPECT_EQ (callback.calls, before + 1);

    commit(); // nothing typed: nothing written, no report
    EXPECT_EQ (callback.calls, before + 1);
}

TEST_F (EditorFixture, ButtonsAndTypeBoxActOnlyOnTheirBand)
{
    // Nothing happens without a band.
    editor.invertButton->setToggleState (true, juce::sendNotificationSync);
    editor.invertButton->setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (callback.calls, 0);

    a.gain = -36.0f;
    editor.setBand (&a);
    editor.invertButton->setToggleState (true, juce::sendNotificationSync); // a press
    editor.invertButton->setToggleState (false, juce::dontSendNotification);
    // Invert negates the gain and rewrites its text.
    EXPECT_EQ (a.gain, 36.0f);
    EXPECT_EQ (editor.gainEditor.getText(), "36.00");

    editor.enableButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (a.enabled);

    editor.typeBox->setSelectedId (EqSetting::Notch + 1, juce::sendNotificationSync);
    EXPECT_EQ (a.type, EqSetting::Notch);
    // Choosing Notch zeroes the gain and resets the slope to id 1, but the gain text keeps its old
    // value.
    EXPECT_EQ (a.gain, 0.0f);
    EXPECT_EQ (editor.slopeBox.getSelectedId(), 1);
    EXPECT_EQ (editor.gainEditor.getText(), "36.00"); // the texts are not rewritten

    a.setType (EqSetting::HighPass);
    editor.updateValues();
    editor.slopeBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (a.dbOctave, 3);

    const float kept = a.frequency;
    editor.removeButton->setToggleState (true, juce::sendNotificationSync);
    editor.removeButton->setToggleState (false, juce::dontSendNotification);
    // Remove switches the band off but keeps its values, reports one removal and leaves the other
    // band on.
    EXPECT_FALSE (a.on);
    EXPECT_EQ (a.frequency, kept);
    EXPECT_EQ (callback.removals, 1);
    EXPECT_TRUE (b.on);
}

TEST (EqBandEditorPlacement, SitsBesideTheHandleInsideTheGraph)
{
    KivCore core;
    eqscenes::load (core, eqscenes::presetText ({ { EqSetting::Bell, 1000.0f, 20.0f, 1.0f, 0, 0 },
                                                  { EqSetting::Bell, 25000.0f, -20.0f, 1.0f, 0, 0 } }, 24.0f));
    KivGraphicEq<EqFilterAdvanced> graph (core.getEqBands());
    graph.setSize (588, 288);
    auto& editor = *graph.bandEditor;

    graph.selectEqWhenPossible (0);
    graph.showDisplay();
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getWidth(), 233);
    EXPECT_EQ (editor.getHeight(), 49);
    const auto geo = graph.geometry();
    const int hy = (int) geo.yOfBand (editor.band[0]);
    // Band 0, at 1000 Hz and +20 dB, has its handle near the top, so the editor sits 12 px below
    // it, centred on the handle's x; the type strip, 25 px high, hangs under the editor.
    EXPECT_EQ (editor.getY(), hy + 12); // a handle near the top: the editor goes below
    EXPECT_EQ (editor.getX(), (int) geo.xOfFrequency (1000.0f) - 233 / 2);
    EXPECT_EQ (editor.typeStrip->getBounds(), juce::Rectangle<int> (editor.getX(), editor.getBottom(), 233, 25));

    graph.selectEqWhenPossible (1);
    graph.showDisplay();
    // Band 1, at 25000 Hz and -20 dB, would overflow the right edge, so the editor is pushed in
    // and placed above the handle, its 49 px height plus a 12 px gap.
    EXPECT_EQ (editor.getRight(), 588);                        // pushed left at the right edge
    EXPECT_EQ (editor.getY(), (int) geo.yOfBand (editor.band[0]) - 12 - 49); // near the bottom: above

    // Removing the band through the editor selects another and hides the editor.
    editor.removeButton->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (graph.selectedBand, 0);
    EXPECT_FALSE (editor.isVisible());
}

TEST (EqBandEditorLifetime, ClosingWithTextTypedLeavesTheBandsAlone)
{
    KivCore core;
    auto& bands = core.getEngine().getEqBands();
    eqscenes::load (core, eqscenes::presetText ({ { EqSetting::Bell, 1000.0f, 6.0f, 1.0f, 0, 0 } }, 24.0f));
    {
        KivGraphicEq<EqFilterAdvanced> graph (core.getEqBands());
        graph.setSize (588, 288);
        graph.showDisplay();
        graph.bandEditor->frequencyEditor.setText ("123", true);
    }
    // Destroying the graph with "123" still typed writes nothing, so the band keeps 1000 Hz.
    EXPECT_EQ (bands.getReference (0).frequency, 1000.0f);
}
