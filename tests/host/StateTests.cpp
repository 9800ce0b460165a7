// Host state and presets seen from a host: the default preset that a new
// instance loads, and a state that carries every parameter and side record.

#include "../HostStateDocument.h"
#include "PluginHost.h"

#include <random>
#include <utility>

using namespace kivtest;

namespace
{
    juce::File fixture() { return juce::File (KIV_TEST_DATA_DIR).getChildFile ("roundtrip.kivq5r"); }

    class HostState : public BothFormats
    {
    protected:
        void TearDown() override { emptyPresetFolder(); }
    };
}

TEST_P (HostState, EveryParameterAndSideRecordSurvivesTheHost)
{
    const auto expected = juce::parseXML (fixture());
    ASSERT_NE (expected, nullptr);

    // A new instance starts with the "default" preset found under the preset folder.
    const auto defaultFile = presetFolder().getChildFile ("Tests/default.kivq5r");
    defaultFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (fixture().copyFileTo (defaultFile));

    auto source = load (GetParam());
    ASSERT_NE (source, nullptr);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    auto written = innerDocument (state);
    ASSERT_NE (written, nullptr);
    // Beside the preset document, the file the sound came from.
    EXPECT_EQ (written->getStringAttribute ("presetpath"), defaultFile.getFullPathName());
    written->removeAttribute ("presetpath");
    EXPECT_TRUE (written->isEquivalentTo (expected.get(), false)) << written->toString();

    // A second instance without the default preset takes it all from the state.
    ASSERT_TRUE (defaultFile.deleteFile());
    auto target = load (GetParam());
    ASSERT_NE (target, nullptr);
    juce::MemoryBlock before;
    target->getStateInformation (before);
    auto fresh = innerDocument (before);
    ASSERT_NE (fresh, nullptr);
    EXPECT_FALSE (fresh->isEquivalentTo (expected.get(), false));

    target->setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock after;
    target->getStateInformation (after);
    auto restored = innerDocument (after);
    ASSERT_NE (restored, nullptr);
    EXPECT_FALSE (restored->hasAttribute ("presetpath")) << "its file is gone: a sound of no file";
    EXPECT_TRUE (restored->isEquivalentTo (expected.get(), false)) << restored->toString();

    for (int i = 0; i < 92; ++i)
        EXPECT_EQ (target->getParameters()[i]->getValue(), source->getParameters()[i]->getValue()) << i;
}

// A VST2 host loads state on its own thread while the module's message thread
// records the parameter changes into the undo history: neither may upset the
// other, and the state loaded last is what the plug-in holds.
TEST_P (HostState, StateLoadsWhileTheModuleRecordsParameterChanges)
{
    auto p = load (GetParam());
    ASSERT_NE (p, nullptr);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    std::vector<float> expected;
    for (int i = 0; i < 92; ++i)
        expected.push_back (p->getParameters()[i]->getValue());

    std::mt19937 random (5);
    for (int round = 0; round < 1500; ++round)
    {
        for (int k = 0; k < 8; ++k)
            p->getParameters()[(int) (random() % 92)]->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);
        p->setStateInformation (state.getData(), (int) state.getSize());
    }
    for (int i = 0; i < 92; ++i)
        EXPECT_EQ (p->getParameters()[i]->getValue(), expected[(size_t) i]) << i;
}

KIV_BOTH_FORMATS (HostState);

namespace
{
    struct HostPrograms : BothFormats
    {
        void TearDown() override { emptyPresetFolder(); }
    };

    /** The volume in the processor's own state: JUCE's VST3 hosting hands the
        plug-in's parameter changes to the host's copy of the parameter later,
        on its message thread. */
    double stateVolume (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const auto document = innerDocument (state);
        if (document == nullptr)
            return -1.0;
        const auto* program = kivtest::findElement (std::as_const (*document),
                                                    [] (const juce::XmlElement& e) { return e.hasAttribute ("Volume"); });
        return program != nullptr ? program->getDoubleAttribute ("Volume", -1.0) : -1.0;
    }

    void writePreset (const juce::String& relativePath, float volume)
    {
        const auto file = presetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("<kiv><programs><program Volume=\"" + juce::String (volume) + "\"/></programs></kiv>"));
    }
}

// Offline rendering applies program changes inside the block, so no timer is
// needed. JUCE's VST3 hosting sends a program change as a legacy MIDI
// controller event, which JUCE's VST3 wrapper turns back into MIDI.
// The order is case-sensitive: capitals before small letters.
TEST_P (HostPrograms, ProgramChangeLoadsEntryNInNaturalPathOrder)
{
    writePreset ("Tests/P 10.kivq5r", 0.875f);
    writePreset ("Tests/P 2.kivq5r", 0.125f);
    writePreset ("Tests/a.kivq5r", 0.25f);
    writePreset ("Tests/Z.KIVQ5R", 0.75f); // not a preset file: wrong case

    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (48000.0, 64);

    const std::pair<int, float> steps[] = { { 1, 0.875f }, { 2, 0.25f }, { 3, 0.25f }, { 127, 0.25f }, { 0, 0.125f } };
    for (auto [program, expected] : steps)
    {
        render (*plugin, 1, 64, [program = program] (int, juce::MidiBuffer& m)
                { m.addEvent (juce::MidiMessage::programChange (1, program), 0); });
        EXPECT_NEAR (stateVolume (*plugin), expected, 1.0e-6) << "program " << program;
    }
    plugin->releaseResources();
}

// A program that switches MPE on or off ends the notes that sound, at its own
// sample: a note that starts at that sample, after the program change, plays
// on in the new zone (a member channel under MPE).
TEST_P (HostPrograms, ANoteAtTheSampleOfAnMpeSwitchingLoadSounds)
{
    const auto write = [] (const juce::String& name, bool mpe)
    {
        const auto file = presetFolder().getChildFile ("Tests/" + name + ".kivq5r");
        file.getParentDirectory().createDirectory();
        return file.replaceWithText ("<kiv><programs><program mpeEnabled=\"" + juce::String (mpe ? 1 : 0) + "\"/></programs></kiv>");
    };
    ASSERT_TRUE (write ("a legacy", false));
    ASSERT_TRUE (write ("b mpe", true));

    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->setNonRealtime (true);
    constexpr int block = 512, at = 200;
    plugin->prepareToPlay (48000.0, block);

    struct Case { int from, to, channel; };
    for (const auto& c : { Case { 0, 1, 2 }, Case { 1, 0, 1 } })
    {
        SCOPED_TRACE ("program " + juce::String (c.from) + " to " + juce::String (c.to));
        render (*plugin, 8, block, [&] (int b, juce::MidiBuffer& m)
                {
                    if (b == 0)
                        m.addEvent (juce::MidiMessage::programChange (1, c.from), 0);
                });
        const auto out = render (*plugin, 24, block, [&] (int b, juce::MidiBuffer& m)
                                 {
                                     if (b == 0)
                                     {
                                         m.addEvent (juce::MidiMessage::programChange (1, c.to), at);
                                         m.addEvent (juce::MidiMessage::noteOn (c.channel, 60, (juce::uint8) 100), at);
                                     }
                                 });
        EXPECT_GT (out.getRMSLevel (0, 20 * block, 4 * block), 0.01f) << "the note was cut";
        render (*plugin, 1, block, [&] (int, juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOff (c.channel, 60), 0); });
        render (*plugin, 40, block, [] (int, juce::MidiBuffer&) {});
    }
    plugin->releaseResources();
}

KIV_BOTH_FORMATS (HostPrograms);
