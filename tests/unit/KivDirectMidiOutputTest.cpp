/*
 * Tests the direct MIDI output: listing and selecting devices by name, queueing a block on one
 * channel and sending it to the open port, and the name the processor stores in its settings.
 * FakePorts replaces the machine's MIDI system with four devices, one name listed twice and one
 * that fails to open, and records each message sent together with the port identifier. Queued
 * events reach a port only through sendQueued, and only while sending is enabled and a port is
 * open.
 */
#include "processor/KivCore.h"
#include "core/KivDirectMidiOutput.h"
#include "core/KivPresetNames.h"
#include "core/KivProperties.h"
#include "ScopedHome.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

namespace
{
    /** Ports of a pretend machine; every opened port records what it is sent. */
    struct FakePorts : KivDirectMidiOutput::PortSystem
    {
        // One recorded send: which port identifier received which message, kept in send order.
        struct Sent
        {
            juce::String identifier;
            juce::MidiMessage message;
        };

        struct FakePort : KivDirectMidiOutput::Port
        {
            FakePort (FakePorts& o, juce::String id) : owner (o), identifier (std::move (id)) {}
            void sendMessageNow (const juce::MidiMessage& m) override { owner.sent.push_back ({ identifier, m }); }
            FakePorts& owner;
            juce::String identifier;
        };

        // Two devices share the name "Twin" with identifiers t1 and t2, and "b" is the one that
        // openDevice refuses.
        juce::Array<juce::MidiDeviceInfo> devices { juce::MidiDeviceInfo ("Synth A", "a"), juce::MidiDeviceInfo ("Twin", "t1"),
                                                    juce::MidiDeviceInfo ("Twin", "t2"), juce::MidiDeviceInfo ("Broken", "b") };
        std::vector<Sent> sent;

        juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return devices; }

        std::unique_ptr<KivDirectMidiOutput::Port> openDevice (const juce::String& identifier) override
        {
            // An empty pointer is a port that is listed but cannot be opened.
            if (identifier == "b")
                return {};
            return std::make_unique<FakePort> (*this, identifier);
        }
    };

    struct DirectOutputFixture : testing::Test
    {
        // Declared before output so it exists when output is built; output owns it through the
        // unique_ptr, and the raw pointer only lets tests read what was sent.
        FakePorts* ports = new FakePorts();
        KivDirectMidiOutput output { std::unique_ptr<KivDirectMidiOutput::PortSystem> (ports) };

        void select (juce::String name) { output.selectDevice (name); }
    };
}

TEST (KivDirectMidiOutput, MachinePortListStartsWithNoDevice)
{
    // The default output lists the machine's real ports, so only "No Device" at the front is
    // certain; with no ALSA sequencer device it is the only entry.
    KivDirectMidiOutput output;
    const auto devices = output.getMidiDevices();
    ASSERT_FALSE (devices.isEmpty());
    EXPECT_EQ (devices[0], "No Device");

    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_EQ (devices.size(), 1);
    }

    EXPECT_FALSE (output.isOpen());
    // With no port chosen, the settings name is "Plug-in Out".
    EXPECT_EQ (output.getNameForSettings(), "Plug-in Out");
}

TEST_F (DirectOutputFixture, SelectionByName)
{
    // The list starts with "No Device" and keeps duplicate names as they are.
    EXPECT_EQ (output.getMidiDevices(), juce::StringArray ({ "No Device", "Synth A", "Twin", "Twin", "Broken" }));

    select ("Twin");
    EXPECT_TRUE (output.isOpen());
    EXPECT_EQ (output.deviceName, "Twin");

    // An unknown name closes the port and keeps the name.
    select ("Gone");
    EXPECT_FALSE (output.isOpen());
    EXPECT_EQ (output.deviceName, "Twin");

    // A port that cannot be opened stays closed; its name is remembered.
    select ("Broken");
    EXPECT_FALSE (output.isOpen());
    EXPECT_EQ (output.deviceName, "Broken");

    select ("Synth A");
    EXPECT_TRUE (output.isOpen());
    select ("No Device");
    EXPECT_FALSE (output.isOpen());
    EXPECT_TRUE (output.deviceName.isEmpty());
    EXPECT_EQ (output.getNameForSettings(), "Plug-in Out");
}

TEST_F (DirectOutputFixture, SendsBlockOnChannelOfParams)
{
    select ("Twin"); // the last port of that name is the open one
    output.sendEnabled = true;

    // A sysex body that must arrive unchanged; the comparison below covers only the data between
    // the sysex framing bytes.
    const juce::uint8 sysexBody[] = { 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x40 };
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    block.addEvent (juce::MidiMessage::controllerEvent (16, 1, 64), 5);
    block.addEvent (juce::MidiMessage::createSysExMessage (sysexBody, (int) sizeof (sysexBody)), 7);

    // Queues the block for channel 5; nothing is sent until sendQueued, so the fake port is still
    // empty.
    output.queueBlock (block, 5);
    EXPECT_TRUE (output.hasQueued());
    EXPECT_TRUE (ports->sent.empty());
    output.sendQueued();

    ASSERT_EQ (ports->sent.size(), 3u);
    for (auto& s : ports->sent)
        EXPECT_EQ (s.identifier, "t2");

    // The note on from channel 1 and the controller from channel 16 both come out on channel 5, in
    // block order, while the sysex carries no channel and keeps its body.
    EXPECT_TRUE (ports->sent[0].message.isNoteOn());
    EXPECT_EQ (ports->sent[0].message.getChannel(), 5);
    EXPECT_EQ (ports->sent[0].message.getNoteNumber(), 60);
    EXPECT_EQ (ports->sent[1].message.getChannel(), 5);
    EXPECT_EQ (ports->sent[1].message.getControllerValue(), 64);
    const auto& sentSysex = ports->sent[2].message;
    ASSERT_TRUE (sentSysex.isSysEx());
    EXPECT_EQ (juce::MemoryBlock (sentSysex.getSysExData(), (size_t) sentSysex.getSysExDataSize()),
               juce::MemoryBlock (sysexBody, sizeof (sysexBody)));
}

TEST_F (DirectOutputFixture, NothingReachesThePortWhenOffClosedOrEmpty)
{
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    select ("Synth A");
    // With sending off, queueBlock refuses the block rather than holding it for later.
    output.sendEnabled = false;
    output.queueBlock (block, 1);
    EXPECT_FALSE (output.hasQueued());

    output.sendEnabled = true;
    // An empty buffer queues nothing even with sending on.
    output.queueBlock (juce::MidiBuffer(), 1);
    EXPECT_FALSE (output.hasQueued());

    // Events queued before the port closes are dropped.
    output.queueBlock (block, 1);
    select ("No Device");
    output.sendQueued();
    // After the port closes, a new block is not queued either, so queueBlock also needs an open
    // port.
    output.queueBlock (block, 1);
    EXPECT_FALSE (output.hasQueued());

    EXPECT_TRUE (ports->sent.empty());
    EXPECT_FALSE (output.hasQueued());
}

TEST (KivDirectMidiOutput, ProcessorStoresPortNameAtShutdown)
{
    ScopedHome home;

    // For an empty stored name and for one naming a port that does not exist, the core opens
    // nothing and leaves deviceName empty, and "Plug-in Out" is the name found in the settings
    // after the core is destroyed.
    for (const char* stored : { "", "A port that is gone" })
    {
        {
            // Each settings and core object ends with its own scope, so the core reads the name
            // stored just before, and the check reads what the core left behind.
            KivProperties settings;
            settings.setProperty (midiDeviceNameProperty, stored);
        }
        {
            KivCore core;
            EXPECT_FALSE (core.getDirectMidiOutput().isOpen());
            EXPECT_TRUE (core.getDirectMidiOutput().deviceName.isEmpty());
        }
        KivProperties settings;
        EXPECT_EQ (settings.getProperty (midiDeviceNameProperty, {}), "Plug-in Out") << stored;
    }
}
