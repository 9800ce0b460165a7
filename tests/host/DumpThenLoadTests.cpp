// A tone dump received by MIDI sounds at once; its name and the emptied preset
// record follow on the message thread's next turn. A load that comes after the
// dump, before that turn (a host restoring its project, a program change in
// the same offline block), wins whole: its name and metadata stay, and a save
// writes them.

#include "../HiddenNesting.h"
#include "../HostStateDocument.h"
#include "PluginHost.h"

using namespace kivtest;

namespace
{
    const std::string presetText = "<kiv author=\"Ann\" description=\"Warm and wide\" tags=\"Pad Warm\"><programs>"
                                   "<program programname=\"Keep\" sysexEnabled=\"1\" Volume=\"0.7\"/></programs></kiv>";

    void playBlock (juce::AudioPluginInstance& p, std::initializer_list<Bytes> events)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& e : events)
            midi.addEvent (e.data(), (int) e.size(), position++);
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    /** Sends a single-parameter message (DCO1 Tune to the top), which waits for
        the message thread's turn, and runs the message loop until the host
        sees it: the dumps' share of that turn comes first. */
    bool waitForTheMessageThread (juce::AudioPluginInstance& p)
    {
        auto* tune = findParameter (p, "DCO1 Tune");
        if (tune == nullptr || tune->getValue() > 0.99f)
            return false;
        playBlock (p, { Bytes { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x7f, 0xf7 } });
        for (int turn = 0; turn < 1000; ++turn)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            if (tune->getValue() > 0.99f)
                return true;
        }
        return false;
    }

    void expectThePresetWhole (juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        const auto document = innerDocument (state);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("author"), "Ann");
        EXPECT_EQ (document->getStringAttribute ("description"), "Warm and wide");
        EXPECT_EQ (document->getStringAttribute ("tags"), "Pad Warm");
        auto* program = findTag (*document, "program");
        ASSERT_NE (program, nullptr);
        EXPECT_EQ (program->getStringAttribute ("programname"), "Keep");
    }

    class DumpThenLoad : public BothFormats
    {
    protected:
        void SetUp() override
        {
            plugin = load (GetParam());
            ASSERT_NE (plugin, nullptr);
            plugin->prepareToPlay (48000.0, 128);
            auto* sysex = findParameter (*plugin, "SYSEX");
            ASSERT_NE (sysex, nullptr);
            sysex->setValueNotifyingHost (1.0f);
        }

        void TearDown() override
        {
            juce::File ("~/.wembrook/KIV-Q5R/presets/Keepers").deleteRecursively();
        }

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}

TEST_P (DumpThenLoad, AHostStateRestoredRightAfterADumpKeepsItsNameAndMetadata)
{
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto inner = stateContainer (presetText);
    const auto state = hostStateHolding (GetParam(), saved, juce::MemoryBlock (inner.data(), inner.size()));

    playBlock (*plugin, { toneDump ("DUMP") });
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    ASSERT_TRUE (waitForTheMessageThread (*plugin));
    expectThePresetWhole (*plugin);
}

TEST_P (DumpThenLoad, AProgramChangeAfterADumpInOneOfflineBlockKeepsThePresetsNameAndMetadata)
{
    const auto file = juce::File ("~/.wembrook/KIV-Q5R/presets/Keepers/Keep.kivq5r");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (presetText));

    plugin->setNonRealtime (true);
    playBlock (*plugin, { toneDump ("DUMP"), Bytes { 0xc0, 0x00 } });
    plugin->setNonRealtime (false);

    ASSERT_TRUE (waitForTheMessageThread (*plugin));
    expectThePresetWhole (*plugin);
}

KIV_BOTH_FORMATS (DumpThenLoad);
