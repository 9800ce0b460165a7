// The keyboard strip, the MPE panel and the MIDI output selector as a user
// meets them in the built module's editor: notes played with the mouse on
// both keyboards sound in a render, and the ordinary keyboard's come out of the
// plug-in's MIDI output;
// the wheels; the MPE panel switching MPE, editing the MPE settings as the
// preset stores them and opening without changing a saved preset; the port
// menu.

#include "EditorHarness.h"
#include "Screenshots.h"
#include "../HostStateDocument.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <thread>

using kivtest::EditorSession;
using kivtest::ModuleFormat;
using kivtest::innerDocument;

namespace
{
    struct Rendered
    {
        juce::AudioBuffer<float> audio;
        std::vector<juce::MidiMessage> midiOut;
    };

    /** `blocks` blocks of 512 samples with `midi` in the first, on a thread of
        its own as a host's audio thread would; keeps what the plug-in sent. */
    Rendered renderBlocks (EditorSession& e, int blocks, const juce::MidiBuffer& midi = {})
    {
        auto& plugin = e.instance();
        const int block = 512;
        Rendered r;
        r.audio.setSize (2, blocks * block);
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), block);
            for (int i = 0; i < blocks; ++i)
            {
                juce::MidiBuffer events;
                if (i == 0)
                    events = midi;
                buffer.clear();
                plugin.processBlock (buffer, events);
                for (const auto m : events)
                    r.midiOut.push_back (m.getMessage());
                for (int ch = 0; ch < 2; ++ch)
                    r.audio.copyFrom (ch, i * block, buffer, ch, 0, block);
            }
        });
        audio.join();
        return r;
    }

    /** Renders block by block, letting the editor run between blocks, until
        the plug-in's MIDI output holds a message that `wanted` accepts. */
    std::optional<juce::MidiMessage> renderUntil (EditorSession& e, const std::function<bool (const juce::MidiMessage&)>& wanted)
    {
        std::optional<juce::MidiMessage> found;
        e.waitFor ([&] {
            for (const auto& m : renderBlocks (e, 1).midiOut)
                if (wanted (m))
                    found = m;
            return found.has_value();
        }, 20000);
        return found;
    }

    float rms (const juce::AudioBuffer<float>& b)
    {
        return b.getRMSLevel (0, 0, b.getNumSamples());
    }

    float goertzelLevel (const juce::AudioBuffer<float>& buffer, double sampleRate, double frequency)
    {
        const auto* x = buffer.getReadPointer (0);
        const int n = buffer.getNumSamples();
        const double coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double s = x[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return (float) std::sqrt (juce::jmax (0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / (float) n;
    }

    using kivtest::dumpOnFailure;

    using kivtest::shot;

    void showKeyboard (EditorSession& e)
    {
        if (auto s = e.find ("keyboardStrip"); s && s->showing)
            return;
        ASSERT_TRUE (e.clickComponent ("keyboardButton"));
        ASSERT_TRUE (e.waitFor ([&] { auto s = e.find ("keyboardStrip"); return s && s->showing; }));
        e.settle();
    }

    /** The point on a white key of a keyboard 36 to 1 keys wide from note 36:
        white key `index` (0 = note 36), low on the key, below the black keys. */
    juce::Point<float> whiteKey (const kivtest::ProbedComponent& keyboard, int index)
    {
        const float keyW = 1570.0f / 43.0f;
        return { keyboard.logical.getX() + keyW * ((float) index + 0.5f), keyboard.logical.getY() + keyboard.logical.getHeight() * 0.85f };
    }

    juce::String displayText (EditorSession& e)
    {
        auto d = e.find ("display");
        return d ? d->text : juce::String();
    }

    juce::XmlElement* mpeSettings (juce::XmlElement& root)
    {
        return kivtest::findTag (root, "MpeSettings");
    }
}

TEST (KeyboardStrip, NotesPlayedWithTheMouseOnBothKeyboardsSoundAndOnlyTheOrdinaryKeyboardsReachTheMidiOutput)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    showKeyboard (editor);
    renderBlocks (editor, 4); // a first block prepares the engine

    // Ordinary keyboard: white key 14 from C2 is C4, note 60.
    auto midiKeyboard = editor.find ("midiKeyboard");
    ASSERT_TRUE (midiKeyboard && midiKeyboard->showing);
    editor.press (whiteKey (*midiKeyboard, 14));
    auto on = renderUntil (editor, [] (const juce::MidiMessage& m) { return m.isNoteOn(); });
    ASSERT_TRUE (on.has_value()) << "no note-on in the plug-in's MIDI output";
    EXPECT_EQ (on->getNoteNumber(), 60);
    shot (editor, "keyboard-midi");
    const auto held = renderBlocks (editor, 40);
    const float c4 = goertzelLevel (held.audio, 48000.0, 261.63);
    EXPECT_GT (rms (held.audio), 0.01f);
    EXPECT_GT (c4, 4.0f * goertzelLevel (held.audio, 48000.0, 293.66)) << "C4 " << c4;
    editor.release();
    auto off = renderUntil (editor, [] (const juce::MidiMessage& m) { return m.isNoteOff(); });
    ASSERT_TRUE (off.has_value());
    EXPECT_EQ (off->getNoteNumber(), 60);
    renderBlocks (editor, 200); // the release dies away
    EXPECT_LT (rms (renderBlocks (editor, 10).audio), 1.0e-4f);

    // MPE on from the panel: the strip shows the MPE keyboard.
    ASSERT_TRUE (editor.clickComponent ("mpeSettingsButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto p = editor.find ("mpeSettings"); return p && p->showing; }));
    ASSERT_TRUE (editor.clickComponent ("mpeOn"));
    const auto switched = std::chrono::steady_clock::now();
    EXPECT_TRUE (editor.waitFor ([&] { auto k = editor.find ("mpeKeyboard"); return k && k->showing; }));
    std::cout << "MPE keyboard shown "
              << std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - switched).count()
              << " ms after the click\n";
    EXPECT_FALSE (editor.find ("midiKeyboard")->showing);
    EXPECT_EQ (editor.hostParameter ("MPE"), 1.0f);
    editor.settle();
    shot (editor, "keyboard-mpe-panel");
    ASSERT_TRUE (editor.clickComponent ("mpeClose"));
    ASSERT_TRUE (editor.waitFor ([&] { return ! editor.find ("mpeSettings").has_value(); }));
    renderBlocks (editor, 2);

    // MPE keyboard: G4 (white key 18, note 67) sounds, but is no MIDI the
    // plug-in puts out: a host recording the output records no note.
    auto mpeKeyboard = editor.find ("mpeKeyboard");
    std::vector<juce::MidiMessage> mpeOut;
    const auto keep = [&mpeOut] (const Rendered& r) { mpeOut.insert (mpeOut.end(), r.midiOut.begin(), r.midiOut.end()); return r; };
    editor.press (whiteKey (*mpeKeyboard, 18));
    ASSERT_TRUE (editor.waitFor ([&] { return rms (keep (renderBlocks (editor, 1)).audio) > 0.01f; }, 20000)) << "the MPE keyboard's note sounds";
    shot (editor, "keyboard-mpe");
    const auto mpeHeld = keep (renderBlocks (editor, 40));
    EXPECT_GT (rms (mpeHeld.audio), 0.01f);
    const float g4 = goertzelLevel (mpeHeld.audio, 48000.0, 392.0);
    EXPECT_GT (g4, 4.0f * goertzelLevel (mpeHeld.audio, 48000.0, 440.0)) << "G4 " << g4;
    editor.release();
    EXPECT_TRUE (editor.waitFor ([&] { keep (renderBlocks (editor, 20)); return rms (keep (renderBlocks (editor, 10)).audio) < 1.0e-4f; }, 20000))
        << "the note ends when the key is let go";
    for (const auto& m : mpeOut)
        EXPECT_FALSE (m.isNoteOnOrOff() || m.isChannelPressure() || m.isPitchWheel() || m.isController())
            << "the MPE keyboard in the plug-in's MIDI output: " << m.getDescription();
    dumpOnFailure (editor, "keyboard-notes");
}

// Notes from the host light their keys on the ordinary keyboard; a note-off
// and an all-notes-off let them go.
TEST (KeyboardStrip, IncomingNotesLightTheirKeysAndNoteOffOrAllNotesOffClearsThem)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    showKeyboard (editor);
    renderBlocks (editor, 4);
    auto keyboard = editor.find ("midiKeyboard");
    ASSERT_TRUE (keyboard && keyboard->showing);

    // C4 and E4 (white keys 14 and 16), low on the key where no black key lies.
    const auto keyArea = [&] (int index) {
        const auto centre = whiteKey (*keyboard, index);
        return juce::Rectangle<float> (centre.x - 6.0f, centre.y - 6.0f, 12.0f, 12.0f);
    };
    const auto colourOf = [&] (int index) {
        const auto image = editor.grab (keyArea (index));
        return kivtest::averageColour (image, image.getBounds());
    };
    const auto up = colourOf (14);
    ASSERT_TRUE (kivtest::isNear (up, colourOf (16), 4));
    const auto lit = [&] (int index) { return ! kivtest::isNear (colourOf (index), up, 6); };

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    on.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    renderBlocks (editor, 1, on);
    EXPECT_TRUE (editor.waitFor ([&] { return lit (14) && lit (16); })) << "incoming notes not shown";

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    renderBlocks (editor, 1, off);
    EXPECT_TRUE (editor.waitFor ([&] { return ! lit (14); })) << "note-off not shown";
    EXPECT_TRUE (lit (16));

    juce::MidiBuffer allOff;
    allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    renderBlocks (editor, 1, allOff);
    EXPECT_TRUE (editor.waitFor ([&] { return ! lit (16); })) << "all-notes-off not shown";
    dumpOnFailure (editor, "keyboard-incoming");
}

TEST (KeyboardStrip, PitchWheelSpringsBackModulationWheelStaysAndHoverShowsTheWheel)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    showKeyboard (editor);
    auto wheel = editor.find ("pitchwheel");
    ASSERT_TRUE (wheel.has_value());
    EXPECT_EQ (wheel->text.getDoubleValue(), 0.5);

    // Hover names the wheel and its value on the value display.
    editor.hover ({ 4.0f, 40.0f });
    editor.hover (wheel->logical.getCentre());
    EXPECT_TRUE (editor.waitFor ([&] { return displayText (editor).toUpperCase().startsWith ("PITCH WHEEL:="); }))
        << displayText (editor);

    // Held up, a held A3 sounds two semitones higher (bend range 2: no harmonic
    // of either pitch lies on the other's); released, the wheel is back at the centre.
    for (auto* parameter : editor.instance().getParameters())
        if (parameter->getName (100) == "Bend Range")
            parameter->setValueNotifyingHost (2.0f / 12.0f); // 0 to 12 semitones
    renderBlocks (editor, 2);
    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    renderBlocks (editor, 2, noteOn);
    const auto top = juce::Point<float> (wheel->logical.getCentreX(), wheel->logical.getY() + 2.0f);
    editor.press (wheel->logical.getCentre());
    editor.hover (top);
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("pitchwheel")->text.getDoubleValue() > 0.9; }));
    const auto bent = renderBlocks (editor, 40).audio;
    editor.release();
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("pitchwheel")->text.getDoubleValue() == 0.5; }));
    const auto straight = renderBlocks (editor, 40).audio;
    const float b3 = 220.0f * std::pow (2.0f, 2.0f / 12.0f);
    EXPECT_GT (goertzelLevel (bent, 48000.0, b3), 4.0f * goertzelLevel (bent, 48000.0, 220.0));
    EXPECT_GT (goertzelLevel (straight, 48000.0, 220.0), 4.0f * goertzelLevel (straight, 48000.0, b3));

    auto modulation = editor.find ("modulationwheel");
    ASSERT_TRUE (modulation.has_value());
    editor.drag (modulation->logical.getCentre(), { modulation->logical.getCentreX(), modulation->logical.getY() + 30.0f });
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("modulationwheel")->text.getDoubleValue() > 0.1; }));
    editor.pump (300);
    EXPECT_GT (editor.find ("modulationwheel")->text.getDoubleValue(), 0.1);
    dumpOnFailure (editor, "keyboard-wheels");
}

TEST (MpePanel, SettingsReachTheProcessorAreSavedAndRestoredAndOpeningChangesNoPreset)
{
    // The default preset of a new instance, with MPE values between the knobs' 0.01 steps.
    auto preset = juce::parseXML (juce::File (KIV_TEST_DATA_DIR).getChildFile ("roundtrip.kivq5r"));
    ASSERT_NE (preset, nullptr);
    auto* section = mpeSettings (*preset);
    ASSERT_NE (section, nullptr);
    section->setAttribute ("crossfade1", "0.123457");
    section->setAttribute ("rise", "0.333333");
    section->setAttribute ("pressureScale", "0.271828");
    const auto defaultPreset = juce::File ("~/.wembrook/KIV-Q5R/presets/Tests/default.kivq5r");
    ASSERT_TRUE (preset->writeTo (defaultPreset));

    EditorSession editor (ModuleFormat::vst3);
    defaultPreset.deleteFile();
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";

    juce::MemoryBlock before, after;
    editor.instance().getStateInformation (before);
    auto loaded = innerDocument (before);
    ASSERT_NE (loaded, nullptr);
    ASSERT_NE (mpeSettings (*loaded), nullptr);
    ASSERT_NEAR (mpeSettings (*loaded)->getDoubleAttribute ("crossfade1"), 0.123457, 1.0e-6);
    const bool bipolarBefore = mpeSettings (*loaded)->getBoolAttribute ("bipolarTimbre", true);

    // Only opening and closing the panel: the saved state is byte-identical.
    ASSERT_TRUE (editor.clickComponent ("mpeSettingsButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto p = editor.find ("mpeSettings"); return p && p->showing; }));
    EXPECT_NEAR (editor.find ("mpe1")->text.getDoubleValue(), 0.12, 1.0e-6);
    EXPECT_NEAR (editor.find ("mpeSkew")->text.getDoubleValue(), 0.27, 1.0e-6);
    ASSERT_TRUE (editor.clickComponent ("mpeClose"));
    ASSERT_TRUE (editor.waitFor ([&] { return ! editor.find ("mpeSettings").has_value(); }));
    editor.pump (200);
    editor.instance().getStateInformation (after);
    EXPECT_TRUE (before == after) << "state changed by opening the MPE panel";

    // Turning a knob and the bipolar switch reaches the stored MPE settings.
    ASSERT_TRUE (editor.clickComponent ("mpeSettingsButton"));
    ASSERT_TRUE (editor.waitFor ([&] { auto p = editor.find ("mpeSettings"); return p && p->showing; }));
    auto knob = editor.find ("mpe2");
    ASSERT_TRUE (knob.has_value());
    const auto knobCentre = juce::Point<float> (knob->logical.getCentreX(), knob->logical.getY() + knob->logical.getWidth() / 2.0f);
    editor.drag (knobCentre, knobCentre.translated (0.0f, -60.0f));
    ASSERT_TRUE (editor.clickComponent ("mpeBipolar"));
    juce::MemoryBlock edited;
    float crossfade2 = 0.0f;
    EXPECT_TRUE (editor.waitFor ([&] {
        editor.instance().getStateInformation (edited);
        auto now = innerDocument (edited);
        auto* s = now != nullptr ? mpeSettings (*now) : nullptr;
        if (s == nullptr)
            return false;
        crossfade2 = (float) s->getDoubleAttribute ("crossfade2");
        return crossfade2 > 0.1f && s->getBoolAttribute ("bipolarTimbre", true) != bipolarBefore;
    }));
    EXPECT_NEAR (crossfade2, (float) editor.find ("mpe2")->text.getDoubleValue(), 1.0e-6f);
    EXPECT_NEAR (mpeSettings (*innerDocument (edited))->getDoubleAttribute ("crossfade1"), 0.123457, 1.0e-6);

    // Another instance restores them from that state into its open panel.
    EditorSession second (ModuleFormat::vst3);
    ASSERT_TRUE (second.isOpen());
    ASSERT_TRUE (second.clickComponent ("mpeSettingsButton"));
    ASSERT_TRUE (second.waitFor ([&] { auto p = second.find ("mpeSettings"); return p && p->showing; }));
    second.instance().setStateInformation (edited.getData(), (int) edited.getSize());
    EXPECT_TRUE (second.waitFor ([&] {
        return std::abs (second.find ("mpe2")->text.getDoubleValue() - juce::roundToInt (crossfade2 * 100.0f) / 100.0) < 1.0e-6
               && second.find ("mpeBipolar")->toggle == (bipolarBefore ? 0 : 1);
    })) << second.find ("mpe2")->text;
    dumpOnFailure (editor, "mpe-panel");
}

TEST (MidiSelector, ListsThePortsAndShowsThePortThatIsOpen)
{
    EditorSession editor (ModuleFormat::vst3);
    if (! editor.isOpen())
        GTEST_SKIP() << "no X display";
    auto selector = editor.find ("midiSelector");
    ASSERT_TRUE (selector.has_value());
    EXPECT_EQ (selector->text, "Plug-in Out");

    const bool sequencer = juce::File ("/dev/snd/seq").exists();
    std::unique_ptr<juce::MidiInput> port;
    const juce::String portName ("kiv-test-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)));
    if (sequencer)
        port = juce::MidiInput::createNewDevice (portName, nullptr);

    ASSERT_TRUE (editor.clickComponent ("midiSelector"));
    ASSERT_TRUE (editor.waitFor ([&] { return editor.isMenuOpen(); }));
    EXPECT_TRUE (editor.findMenuItem ("No Device").has_value());

    if (! sequencer || port == nullptr)
    {
        // No ALSA sequencer: choosing "No Device" keeps the label and fails nothing.
        ASSERT_TRUE (editor.clickMenuItem ("No Device"));
        EXPECT_TRUE (editor.waitFor ([&] { return ! editor.isMenuOpen(); }));
        EXPECT_EQ (editor.find ("midiSelector")->text, "Plug-in Out");
        if (! sequencer)
            GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq): only \"No Device\" checked";
        GTEST_SKIP() << "could not create a MIDI port";
    }

    // The port this test made is listed; choosing it opens it.
    ASSERT_TRUE (editor.clickMenuItem (portName));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("midiSelector")->text == portName; }))
        << editor.find ("midiSelector")->text;

    // "No Device" closes it again.
    ASSERT_TRUE (editor.clickComponent ("midiSelector"));
    ASSERT_TRUE (editor.clickMenuItem ("No Device"));
    EXPECT_TRUE (editor.waitFor ([&] { return editor.find ("midiSelector")->text == "Plug-in Out"; }));
    dumpOnFailure (editor, "midi-selector");
}
