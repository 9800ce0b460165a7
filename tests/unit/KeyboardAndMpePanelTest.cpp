// The MPE panel, the MIDI output selector and the keyboard strip built
// in-process (no window): what their controls write into the processor, the
// note-offs of the ON switch, the panel's read-only opening and the selector's
// choice by name.

#include "ScopedHome.h"
#include "processor/KivCore.h"
#include "core/KivDirectMidiOutput.h"
#include "core/KivMpeProcessor.h"
#include "core/KivProperties.h"
#include "engine/ParamHelper.h"
#include "engine/SynthEngine.h"
#include "ui/editor/KivComponent.h"
#include "ui/editor/KivKeyboardComponent.h"
#include "ui/editor/KivMidiKeyboardComponent.h"
#include "ui/editor/KivMidiSelectorComponent.h"
#include "ui/editor/KivMpeSettingsComponent.h"
#include "ui/editor/KivScalableComponent.h"
#include "ui/editor/KivSkewKnobComponent.h"

#include <gtest/gtest.h>

namespace
{
    // Depth-first search that checks the root before its children and returns the first match in
    // child order, or nullptr if nothing below carries the id.
    juce::Component* findId (juce::Component& root, const juce::String& id)
    {
        if (root.getComponentID() == id)
            return &root;
        for (auto* c : root.getChildren())
            if (auto* found = findId (*c, id))
                return found;
        return nullptr;
    }

    // Test double that only counts note-offs: note-ons are ignored and it always reports
    // polyphonic.
    struct NoteLog : KivMpeInterface
    {
        // Counts every setNoteOff call, whichever note it names.
        int offs = 0;
        void setNoteOn (int, int, float) override {}
        void setNoteOff (int) override { ++offs; }
        bool isMono() override { return false; }
    };

    // Members are built in declaration order, so the panel, declared last, gets references to
    // members that already exist; home, declared first, is destroyed last.
    struct Panel : testing::Test
    {
        Panel()
        {
            // The panel's ON switch reaches notes only through this interface, so log sees every
            // note-off it sends.
            mpe.noteInterface = &log;
            // As the processor wires it: the host parameter's listener switches again.
            mpe.mpeSwitchCallback = [this] (bool on)
            {
                switches.push_back (on);
                // Feeds the value back as the host parameter would; isMpeOn follows this call, not
                // the button.
                mpe.parameterChanged ("mpeEnabled", on ? 1.0f : 0.0f);
            };
            // The panel takes its position from the surface's size, but only when resized() runs;
            // resizing the surface alone does not move it.
            surface.setSize (1610, 1068);
            panel.resized();
        }

        // Both helpers dereference the cast result, so the id must exist and name a component of
        // that type.
        juce::Button& button (const char* id) { return *dynamic_cast<juce::Button*> (findId (panel, id)); }
        juce::Slider& knob (const char* id) { return *dynamic_cast<juce::Slider*> (findId (panel, id)); }

        ScopedHome home;
        KivProperties properties;
        KivMpeProcessor mpe;
        NoteLog log;
        // Each switch callback value in the order received.
        std::vector<bool> switches;
        juce::Component surface;
        KivMpeSettingsComponent panel { properties, mpe, surface, 0, 0 };
    };
}

TEST_F (Panel, OnSwitchChangesModeTellsTheHostAndEndsNotesOnceOnTheAudioThread)
{
    // Set before switching, so the zone layout built by the switch carries 7 as the lower zone's
    // master bend range.
    mpe.parameterChanged ("BendRange", 7.0f);
    button ("mpeOn").setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (mpe.isMpeOn());
    EXPECT_EQ (mpe.mpeInstrument.getZoneLayout().getLowerZone().masterPitchbendRange, 7);
    EXPECT_EQ (switches, std::vector<bool> { true });
    // Switching only queues the note-offs; nothing reaches the note interface until the
    // processor's pending events are taken.
    EXPECT_EQ (log.offs, 0) << "note-offs sent from the message thread";
    // Takes the queue as the audio thread would: 128 note-offs, as many as there are MIDI note
    // numbers.
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, 128);
    // The request is consumed by the first take, so a second take adds none.
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, 128);

    // Switching off queues another full set: 128 more, 256 in all.
    button ("mpeOn").setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (mpe.isMpeOn());
    EXPECT_EQ (switches, (std::vector<bool> { true, false }));
    mpe.takePendingEvents();
    EXPECT_EQ (log.offs, 256);
}

TEST_F (Panel, WidgetsWriteTheirFieldsAndOpeningWritesNothingBack)
{
    auto& s = mpe.settings;
    // Values finer than the knobs hold: the knobs show them on a 0.01 grid (0.123457 as 0.12,
    // 0.271828 as 0.27), and opening must leave the unrounded fields untouched.
    s.crossfade1 = 0.123457f;
    s.crossfade2 = 0.98765f;
    s.rise = 0.333333f;
    s.fall = 0.0049f;
    s.pressureScale = 0.271828f;
    s.bipolarTimbre = false;
    const auto before = s;

    // Loads the fields into the widgets; the dispatch loop then runs any queued callbacks, so a
    // write-back would show in the checks below.
    panel.updateSettings();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (s.crossfade1, before.crossfade1);
    EXPECT_EQ (s.crossfade2, before.crossfade2);
    EXPECT_EQ (s.rise, before.rise);
    EXPECT_EQ (s.fall, before.fall);
    EXPECT_EQ (s.pressureScale, before.pressureScale);
    EXPECT_NEAR (knob ("mpe1").getValue(), 0.12, 1.0e-6);
    EXPECT_NEAR (knob ("mpeSkew").getValue(), 0.27, 1.0e-6);
    EXPECT_FALSE (button ("mpeBipolar").getToggleState());

    // A pointer to member lets one loop pair each knob with the field it writes.
    struct Case { const char* id; float MpeSettings::*field; };
    for (auto c : { Case { "mpe1", &MpeSettings::crossfade1 }, Case { "mpe2", &MpeSettings::crossfade2 },
                    Case { "mpeRise", &MpeSettings::rise }, Case { "mpeFall", &MpeSettings::fall },
                    Case { "mpeSkew", &MpeSettings::pressureScale } })
    {
        // sendNotificationSync runs the slider's listener before the check on the next line.
        knob (c.id).setValue (0.42, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (s.*c.field, 0.42f) << c.id;
    }

    button ("mpeBipolar").setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (s.bipolarTimbre);
    // The lock toggle writes a processor flag, not a field of settings.
    button ("mpeLock").setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (mpe.lockSettings);

    // A state load's "StateChanged" re-reads the processor.
    s.crossfade2 = 0.5f;
    // Action messages are delivered asynchronously on the message thread, hence the dispatch loop
    // before reading the knob.
    mpe.sendActionMessage ("StateChanged");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NEAR (knob ("mpe2").getValue(), 0.5, 1.0e-6);
}

TEST_F (Panel, CentredAtEightyPercentAndCloseRemovesIt)
{
    // The expected bounds put the 590×400 panel's centre at five eighths of the surface in each
    // axis: 1610×0.625 ≈ 1006, minus 295 gives 711; 1068×0.625 ≈ 667, minus 200 gives 467.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (711, 467, 590, 400));
    bool self = true, children = false;
    // Clicks on the panel's own empty area pass through to what lies beneath, while its controls
    // still get theirs.
    panel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    surface.setSize (1610, 898);
    panel.resized();
    // Only y moves: 898×0.625 ≈ 561, minus 200 gives 361.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (711, 361, 590, 400));
    // Child bounds are relative to the panel and stay the same whatever the surface's size.
    EXPECT_EQ (findId (panel, "mpeSkew")->getBounds(), juce::Rectangle<int> (450, 70, 120, 160));
    EXPECT_EQ (findId (panel, "mpeClose")->getBounds(), juce::Rectangle<int> (500, 20, 50, 50));
    EXPECT_EQ (findId (panel, "mpeLock")->getBounds(), juce::Rectangle<int> (386, 20, 110, 50));

    // The panel must have a parent for the close button to have something to remove it from.
    surface.addAndMakeVisible (panel);
    // Pressing close detaches the panel and the button is left off again.
    button ("mpeClose").setToggleState (true, juce::sendNotification);
    EXPECT_EQ (panel.getParentComponent(), nullptr);
    EXPECT_FALSE (button ("mpeClose").getToggleState());
}

TEST (MpeSkewCurve, StraightAtHalfAndEndsAtTheTopEdge)
{
    for (float s : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        // Whatever the skew, the curve runs from 0 at input 0 to 0.5 at input 1.
        EXPECT_FLOAT_EQ (KivSkewKnobComponent::curve (0.0f, s), 0.0f) << s;
        EXPECT_FLOAT_EQ (KivSkewKnobComponent::curve (1.0f, s), 0.5f) << s;
    }
    // At skew 0.5 it is the straight line x/2: 0.4 gives 0.2.
    EXPECT_FLOAT_EQ (KivSkewKnobComponent::curve (0.4f, 0.5f), 0.2f);
    // A skew below half bends the curve under the straight line at mid input, one above half bends
    // it over.
    EXPECT_LT (KivSkewKnobComponent::curve (0.5f, 0.0f), 0.25f);
    EXPECT_GT (KivSkewKnobComponent::curve (0.5f, 1.0f), 0.25f);
}

namespace
{
    // Fake port system: devices can be edited between calls to act as plugging and unplugging, and
    // opened records each opened identifier in order.
    struct HotPlugPorts : KivDirectMidiOutput::PortSystem
    {
        struct Port : KivDirectMidiOutput::Port
        {
            // Sent messages are discarded.
            void sendMessageNow (const juce::MidiMessage&) override {}
        };

        juce::Array<juce::MidiDeviceInfo> devices { juce::MidiDeviceInfo ("Alpha", "a"), juce::MidiDeviceInfo ("Beta", "b") };
        juce::StringArray opened;

        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return devices; }
        std::unique_ptr<KivDirectMidiOutput::Port> openDevice (const juce::String& id) override
        {
            // Logs the device identifier, not its name, so the checks show which device was really
            // opened.
            opened.add (id);
            return std::make_unique<Port>();
        }
    };
}

TEST (MidiSelector, OpensThePortWhoseNameWasShownEvenAfterAHotPlug)
{
    // A raw pointer is kept so the test can edit devices after ownership passes to output, which
    // keeps it alive for the rest of the test.
    auto* ports = new HotPlugPorts();
    std::unique_ptr<KivDirectMidiOutput::PortSystem> owned (ports);
    KivDirectMidiOutput output (std::move (owned));
    KivMidiSelectorComponent selector (output);
    // While no port is open the label reads "Plug-in Out".
    EXPECT_EQ (selector.getLabelText(), "Plug-in Out");

    // The list as the menu showed it, with "No Device" first.
    const auto shown = output.getMidiDevices();
    ASSERT_EQ (shown, juce::StringArray ({ "No Device", "Alpha", "Beta" }));

    // A device plugged in before "Alpha" while the menu was open.
    ports->devices.insert (0, juce::MidiDeviceInfo ("Gamma", "g"));
    // Choices count from 1 into the shown list, so 2 is "Alpha"; it is found by name in the
    // current list, where "Gamma" now takes its old place, and "a" is opened.
    selector.chooseShown (shown, 2);
    EXPECT_EQ (ports->opened, juce::StringArray ({ "a" }));
    EXPECT_EQ (selector.getLabelText(), "Alpha");

    // Dismissed: nothing changes.
    selector.chooseShown (shown, 0);
    EXPECT_EQ (ports->opened.size(), 1);
    EXPECT_EQ (selector.getLabelText(), "Alpha");

    // "Beta" unplugged meanwhile: nothing else is opened in its place.
    ports->devices.remove (2);
    // Choice 3 is "Beta", which no longer exists by name, so nothing is opened and the label
    // stays.
    selector.chooseShown (shown, 3);
    EXPECT_EQ (ports->opened.size(), 1);
    EXPECT_EQ (selector.getLabelText(), "Alpha");

    // Choice 1 is "No Device", which closes the port and restores the label.
    selector.chooseShown (shown, 1);
    EXPECT_FALSE (output.isOpen());
    EXPECT_EQ (selector.getLabelText(), "Plug-in Out");
}

TEST (KeyboardStrip, LayoutWheelsAndTheKeyboardThatFollowsTheMode)
{
    ScopedHome home;
    home.keepFactoryBankOut();
    KivCore core;
    // The editor is owned here and cast to the plug-in's component type to reach its surface.
    std::unique_ptr<KivComponent> editor (static_cast<KivComponent*> (core.createEditor()));
    auto& strip = editor->getSurface().getKeyboardStrip();
    ASSERT_EQ (strip.getWidth(), 1570);

    auto* midi = dynamic_cast<juce::MidiKeyboardComponent*> (findId (strip, "midiKeyboard"));
    auto* mpe = dynamic_cast<juce::MPEKeyboardComponent*> (findId (strip, "mpeKeyboard"));
    ASSERT_NE (midi, nullptr);
    ASSERT_NE (mpe, nullptr);
    // Both keyboards share one rectangle; only one is visible at a time.
    EXPECT_EQ (midi->getBounds(), juce::Rectangle<int> (103, 2, 1459, 148));
    EXPECT_EQ (mpe->getBounds(), juce::Rectangle<int> (103, 2, 1459, 148));
    // Wheels sit left of the keys: 10 + 36 = 46, a gap of 10 to 56, 56 + 36 = 92, then the
    // keyboard from 103 to 1562.
    EXPECT_EQ (findId (strip, "pitchwheel")->getBounds(), juce::Rectangle<int> (10, 2, 36, 148));
    EXPECT_EQ (findId (strip, "modulationwheel")->getBounds(), juce::Rectangle<int> (56, 2, 36, 148));
    EXPECT_EQ (midi->getLowestVisibleKey(), 36);
    // The key width comes from the strip's width, not the keyboard's: 1570 / 43 ≈ 36.51.
    EXPECT_NEAR (midi->getKeyWidth(), 1570.0f / 43.0f, 1.0e-3f);
    EXPECT_FALSE (midi->getWantsKeyboardFocus());
    EXPECT_FALSE (mpe->getWantsKeyboardFocus());
    EXPECT_TRUE (midi->isVisible());
    // With MPE off, as it starts, only the MIDI keyboard shows.
    EXPECT_FALSE (mpe->isVisible());

    // The black keys' shared shadow: made at the first paint, dropped by a
    // resize, made again at the new key size.
    auto* shadowed = dynamic_cast<KivMidiKeyboardComponent*> (midi);
    ASSERT_NE (shadowed, nullptr);
    // Painting into a snapshot is what creates the shadow.
    shadowed->createComponentSnapshot (shadowed->getLocalBounds());
    EXPECT_TRUE (shadowed->hasBlackKeyShadow());

    // Widening keeps note 36 the lowest visible key.
    strip.setSize (2000, 150);
    EXPECT_EQ (midi->getLowestVisibleKey(), 36);
    EXPECT_FALSE (shadowed->hasBlackKeyShadow());
    shadowed->createComponentSnapshot (shadowed->getLocalBounds());
    EXPECT_TRUE (shadowed->hasBlackKeyShadow());
    // Restores the width the later checks expect.
    strip.setSize (1570, 150);

    // The processor's timer brings the keyboard's instrument along, the strip's shows it.
    core.getMpeProcessor().parameterChanged ("mpeEnabled", 1.0f);
    // Stands in for the processor's timer; the strip's timer callback then swaps which keyboard is
    // shown.
    core.getMpeProcessor().updateKeyboardInstrument();
    strip.timerCallback();
    EXPECT_TRUE (mpe->isVisible());
    EXPECT_FALSE (midi->isVisible());
    core.getMpeProcessor().parameterChanged ("mpeEnabled", 0.0f);
    core.getMpeProcessor().updateKeyboardInstrument();
    strip.timerCallback();
    EXPECT_FALSE (mpe->isVisible());
    EXPECT_TRUE (midi->isVisible());

    // The pitch wheel springs back, the modulation wheel stays.
    auto* pitch = dynamic_cast<KivModulationSlider*> (findId (strip, "pitchwheel"));
    auto* modulation = dynamic_cast<KivModulationSlider*> (findId (strip, "modulationwheel"));
    // springBack decides whether a wheel returns to centre when released.
    EXPECT_TRUE (pitch->springBack);
    EXPECT_FALSE (modulation->springBack);
}

// A zone layout change is answered on the message thread by a new MPE keyboard
// in the same place; a strip deleted before the answer arrives is left alone.
TEST (KeyboardStrip, ZoneLayoutChangesReachTheMpeKeyboardOnlyWhileItExists)
{
    ScopedHome home;
    home.keepFactoryBankOut();
    // The core outlives both editors made below.
    KivCore core;
    auto* messages = juce::MessageManager::getInstance();
    {
        std::unique_ptr<KivComponent> editor (static_cast<KivComponent*> (core.createEditor()));
        auto& strip = editor->getSurface().getKeyboardStrip();
        core.getMpeProcessor().parameterChanged ("mpeEnabled", 1.0f);
        core.getMpeProcessor().updateKeyboardInstrument();
        strip.timerCallback();
        // The zone layout change is answered on the message thread by a new keyboard, so the
        // keyboard is looked up by id only after the loop.
        messages->runDispatchLoopUntil (50);
        auto* mpe = dynamic_cast<juce::MPEKeyboardComponent*> (findId (strip, "mpeKeyboard"));
        ASSERT_NE (mpe, nullptr);
        EXPECT_TRUE (mpe->isVisible());
        EXPECT_EQ (mpe->getBounds(), juce::Rectangle<int> (103, 2, 1459, 148));
        EXPECT_EQ (mpe->getLowestVisibleKey(), 36);
        // Two keyboards and two wheels: the new MPE keyboard replaced the old one instead of being
        // added beside it.
        EXPECT_EQ (strip.getNumChildComponents(), 4);
    }
    {
        std::unique_ptr<KivComponent> editor (static_cast<KivComponent*> (core.createEditor()));
        // The answer to this switch is still queued when the editor is destroyed at the end of the
        // block.
        core.getMpeProcessor().parameterChanged ("mpeEnabled", 0.0f);
        core.getMpeProcessor().updateKeyboardInstrument();
    }
    messages->runDispatchLoopUntil (50); // the answer finds no keyboard
}

// A controller's MPE notes, dispatched by the audio thread, show on the open
// editor's MPE keyboard once the message thread has run: a circle per note
// while it sounds, none after its note-off.
TEST (KeyboardStrip, IncomingMpeNotesShowOnTheMpeKeyboard)
{
    ScopedHome home;
    home.keepFactoryBankOut();
    KivCore core;
    // Prepared so processBlock can run.
    core.prepareToPlay (48000.0, 512);
    auto* messages = juce::MessageManager::getInstance();
    std::unique_ptr<KivComponent> editor (static_cast<KivComponent*> (core.createEditor()));
    auto& strip = editor->getSurface().getKeyboardStrip();
    core.getMpeProcessor().parameterChanged ("mpeEnabled", 1.0f);
    core.getMpeProcessor().updateKeyboardInstrument();
    strip.timerCallback();
    messages->runDispatchLoopUntil (50);
    auto* keyboard = dynamic_cast<juce::MPEKeyboardComponent*> (findId (strip, "mpeKeyboard"));
    ASSERT_NE (keyboard, nullptr);
    const int childrenBefore = keyboard->getNumChildComponents();

    juce::AudioBuffer<float> buffer (2, 512);
    // Puts every event at sample 10 of one 512-sample block and clears the audio first.
    auto block = [&] (std::initializer_list<juce::MidiMessage> events)
    {
        juce::MidiBuffer midi;
        for (const auto& m : events)
            midi.addEvent (m, 10);
        buffer.clear();
        core.processBlock (buffer, midi);
    };
    // Notes on separate member channels 2 and 3; 12288 is 4096 above the centre of 8192, half of
    // the full upward bend, which the test expects to be more than 20 semitones.
    block ({ juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), juce::MidiMessage::channelPressureChange (2, 100),
             juce::MidiMessage::noteOn (3, 67, (juce::uint8) 100), juce::MidiMessage::pitchWheel (3, 12288) });

    // Notes dispatched by the audio thread reach the keyboard only once the message thread runs.
    messages->runDispatchLoopUntil (200);
    auto& shown = core.getMpeProcessor().mpeInstrument;
    EXPECT_EQ (shown.getNumPlayingNotes(), 2);
    EXPECT_EQ (shown.getNote (2, 60).pressure.as7BitInt(), 100);
    EXPECT_GT (shown.getNote (3, 67).totalPitchbendInSemitones, 20.0);
    // One child component per sounding note.
    EXPECT_EQ (keyboard->getNumChildComponents(), childrenBefore + 2);

    block ({ juce::MidiMessage::noteOff (2, 60), juce::MidiMessage::noteOff (3, 67) });
    messages->runDispatchLoopUntil (200);
    EXPECT_EQ (shown.getNumPlayingNotes(), 0);
    // The note-offs remove both circles.
    EXPECT_EQ (keyboard->getNumChildComponents(), childrenBefore);
}
