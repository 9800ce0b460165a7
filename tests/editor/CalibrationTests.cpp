// The voice calibration dialog as a user meets it: opened with VT, knobs turned
// with the mouse, the records checked in the state the host stores and in the
// pitch of a render; a fresh instance given that state shows and plays the
// same calibration; OK on screen and closing the dialog at the smallest and
// largest scale.

#include "EditorHarness.h"
#include "Screenshots.h"
#include "../HostStateDocument.h"
#include "../SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <thread>

using kivtest::EditorSession;
using kivtest::ModuleFormat;
using kivtest::settingsFile;
using kivtest::findTag;
using kivtest::innerDocument;

namespace
{
    /** Frequency of a sustained note 69, rendered on a thread of its own as a host's audio thread would. */
    double notePitch (EditorSession& e)
    {
        auto& plugin = e.instance();
        const int block = 512, blocks = 140; // about 1.5 s at 48 kHz
        std::vector<float> left;
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), block);
            for (int i = 0; i < blocks; ++i)
            {
                juce::MidiBuffer events;
                if (i == 1)
                    events.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
                if (i == blocks - 1)
                    events.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
                buffer.clear();
                plugin.processBlock (buffer, events);
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            }
        });
        audio.join();
        // The second half: the note sustains there.
        const std::vector<float> tail (left.begin() + (long) left.size() / 2, left.end() - block);
        return kivtest::frequencyOf (tail, 48000.0);
    }

    float knobValue (EditorSession& e, const juce::String& id)
    {
        const auto knob = e.find (id);
        return knob ? knob->text.getFloatValue() : -1.0f;
    }

    bool calibrationDialogShowing (EditorSession& e)
    {
        const auto d = e.find ("calibrationDialog");
        return d && d->showing;
    }

    using kivtest::shot;

    const char* const detuneKnobs[] = { "detune1", "detune2" };
}

TEST (CalibrationDialog, TurnedKnobsReachTheHostStateAndThePitchAndAFreshInstanceRestoresThem)
{
    settingsFile().deleteFile();
    juce::MemoryBlock state;
    double centred = 0.0, detuned = 0.0;
    {
        EditorSession editor (ModuleFormat::vst3);
        if (! editor.isOpen())
            GTEST_SKIP() << "no X display";

        centred = notePitch (editor);
        ASSERT_GT (centred, 50.0);

        ASSERT_TRUE (editor.clickComponent ("calibrationButton"));
        ASSERT_TRUE (editor.waitFor ([&] { return calibrationDialogShowing (editor); }));
        editor.settle();
        shot (editor, "calibration-dialog");

        // Both detune knobs of every row dragged up to their end.
        for (int row = 1; row <= 6; ++row)
            for (auto* name : detuneKnobs)
            {
                const auto id = "calibration" + juce::String (row) + "." + name;
                const auto knob = editor.find (id);
                ASSERT_TRUE (knob.has_value()) << id;
                EXPECT_FLOAT_EQ (knobValue (editor, id), 0.5f) << id;
                const auto centre = knob->logical.getCentre();
                editor.drag (centre, centre.translated (0.0f, -160.0f));
                EXPECT_TRUE (editor.waitFor ([&] { return knobValue (editor, id) == 1.0f; })) << id;
            }
        editor.settle();
        shot (editor, "calibration-dialog-detuned");

        // The state the host stores carries the records.
        editor.instance().getStateInformation (state);
        const auto document = innerDocument (state);
        ASSERT_NE (document, nullptr);
        const auto* tunings = findTag (*document, "voicetunings");
        ASSERT_NE (tunings, nullptr);
        ASSERT_EQ (tunings->getNumChildElements(), 6);
        for (auto* entry : tunings->getChildIterator())
        {
            EXPECT_EQ (entry->getDoubleAttribute ("detune1"), 1.0) << entry->toString();
            EXPECT_EQ (entry->getDoubleAttribute ("detune2"), 1.0) << entry->toString();
            EXPECT_EQ (entry->getDoubleAttribute ("cutoff"), 0.5) << entry->toString();
        }

        // Both oscillators half a semitone up: the note sounds 50 cents higher.
        detuned = notePitch (editor);
        EXPECT_NEAR (1200.0 * std::log2 (detuned / centred), 50.0, 3.0) << centred << " -> " << detuned;
        std::cout << "centred " << centred << " Hz, detuned " << detuned << " Hz ("
                  << 1200.0 * std::log2 (detuned / centred) << " cents)\n";
    }

    // A fresh instance with its dialog open takes the state: the rows follow
    // within the dialog's refresh and the note plays detuned.
    EditorSession fresh (ModuleFormat::vst3);
    ASSERT_TRUE (fresh.isOpen());
    ASSERT_TRUE (fresh.clickComponent ("calibrationButton"));
    ASSERT_TRUE (fresh.waitFor ([&] { return calibrationDialogShowing (fresh); }));
    EXPECT_FLOAT_EQ (knobValue (fresh, "calibration4.detune2"), 0.5f);
    fresh.instance().setStateInformation (state.getData(), (int) state.getSize());
    for (int row = 1; row <= 6; ++row)
        for (auto* name : detuneKnobs)
        {
            const auto id = "calibration" + juce::String (row) + "." + name;
            EXPECT_TRUE (fresh.waitFor ([&] { return knobValue (fresh, id) == 1.0f; })) << id;
        }
    EXPECT_FLOAT_EQ (knobValue (fresh, "calibration1.cutoff"), 0.5f);
    const double restored = notePitch (fresh);
    EXPECT_NEAR (1200.0 * std::log2 (restored / detuned), 0.0, 3.0) << detuned << " vs " << restored;
}

// OK lies in the corner of the editor that stays on screen however large the
// window, and closes the dialog at the smallest and largest scale; with the
// dialog gone FX PANEL works again.
class CalibrationOk : public testing::TestWithParam<ModuleFormat> {};

// A stored scale of 6 opens within the window's 2000-pixel limit in both hosts.
TEST_P (CalibrationOk, IsOnScreenAndClosesTheDialogAtTheSmallestAndLargestScale)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const bool vst3 = GetParam() == ModuleFormat::vst3;
    for (const char* scale : { "0.1", "6" })
    {
        SCOPED_TRACE (scale);
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n")
                                                     + "  <VALUE name=\"scale\" val=\"" + scale + "\"/>\n</PROPERTIES>\n"));
        {
            EditorSession editor (GetParam());
            if (! editor.isOpen())
                GTEST_SKIP() << "no X display";

            ASSERT_TRUE (editor.clickComponent ("calibrationButton"));
            ASSERT_TRUE (editor.waitFor ([&] { return calibrationDialogShowing (editor); }));
            editor.settle();
            std::cout << (vst3 ? "VST3" : "VST2") << " scale " << editor.scale() << ", window " << editor.windowSize().toString() << "\n";

            const auto ok = editor.find ("calibrationOk");
            ASSERT_TRUE (ok.has_value());
            EXPECT_TRUE (ok->showing);
            const auto topLeft = editor.toScreen (ok->logical.getTopLeft());
            const auto bottomRight = editor.toScreen (ok->logical.getBottomRight());
            EXPECT_TRUE (screen.contains (topLeft) && screen.contains (bottomRight))
                << topLeft.toString() << " " << bottomRight.toString() << " on " << screen.toString();
            EXPECT_GT (bottomRight.x - topLeft.x, 0);
            EXPECT_GT (bottomRight.y - topLeft.y, 0);
            if (juce::String (scale) == "6")
                shot (editor, "calibration-dialog-largest-scale");

            ASSERT_TRUE (editor.clickComponent ("calibrationOk"));
            // Under load the module's window now and then sits on X events it has read
            // until more arrive (the dialog closed only at the next click, once in six
            // runs): the pointer moves a pixel to and fro while the test waits.
            int polls = 0;
            EXPECT_TRUE (editor.waitFor ([&] {
                if (++polls % 25 == 0)
                    editor.hover (ok->logical.getCentre().translated ((float) (polls / 25 % 2), 0.0f));
                return ! calibrationDialogShowing (editor);
            }));
            EXPECT_EQ (editor.find ("calibrationButton")->toggle, 0) << "OK puts VT back";
            if (vst3 && juce::String (scale) == "0.1")
            {
                // So the next VT click opens the dialog again.
                ASSERT_TRUE (editor.clickComponent ("calibrationButton"));
                EXPECT_TRUE (editor.waitFor ([&] { return calibrationDialogShowing (editor); }));
                ASSERT_TRUE (editor.clickComponent ("calibrationButton"));
                EXPECT_TRUE (editor.waitFor ([&] { return ! calibrationDialogShowing (editor); }));
            }

            ASSERT_TRUE (editor.clickComponent ("fxPanelButton"));
            EXPECT_TRUE (editor.waitFor ([&] { auto p = editor.find ("fxPanel"); return p && p->showing; }));
            ASSERT_TRUE (editor.clickComponent ("fxPanelButton"));
            EXPECT_TRUE (editor.waitFor ([&] { return ! editor.find ("fxPanel").has_value(); }));
            if (testing::Test::HasFailure())
                shot (editor, "calibration-ok-failure");
        }
        settingsFile().deleteFile();
    }
}

INSTANTIATE_TEST_SUITE_P (Modules, CalibrationOk, testing::Values (ModuleFormat::vst3, ModuleFormat::vst2),
                          [] (const testing::TestParamInfo<ModuleFormat>& info) { return info.param == ModuleFormat::vst3 ? "VST3" : "VST2"; });
