// The current preset's record and program name are shared by a host saving and
// restoring state on its own thread, the tone dumps' message-thread work, SysEx
// imports and the browser's rename. A save changes nothing it reads, every
// writer takes the record's lock, and no reader meets a name nobody wrote.

#include "processor/KivCore.h"
#include "engine/shared/ParamIds.h"
#include "ScopedHome.h"
#include "core/SysexHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
    std::vector<juce::uint8> toneDump (const char* name)
    {
        std::vector<juce::uint8> m { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 };
        for (int i = 0; i < 59; ++i)
            m.push_back (i < 10 ? (juce::uint8) (i < (int) std::strlen (name) ? name[i] : ' ') : (juce::uint8) 0);
        m.push_back (0xf7);
        return m;
    }

    juce::MemoryBlock hostState (const juce::String& name)
    {
        juce::XmlElement root ("kiv");
        root.setAttribute ("author", "Ann");
        root.setAttribute ("tags", "Pad  Pad Warm ");
        auto* program = root.createNewChildElement ("programs")->createNewChildElement ("program");
        program->setAttribute ("programname", name);
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (root, state);
        return state;
    }
}

TEST (PresetRecord, StateSavesAgainstDumpsImportsAndRenames)
{
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    KivCore core;
    auto& handler = core.getSysexHandler();

    const juce::StringArray written { "Startup", "Host A", "Host B", "DUMP", "IMPORT", "Renamed" };
    std::atomic<bool> stop { false };
    std::atomic<int> strangeNames { 0 };

    // The host saves its project over and over, and now and then restores one.
    std::thread host ([&]
    {
        const auto a = hostState ("Host A");
        const auto b = hostState ("Host B");
        for (int i = 0; i < 1500; ++i)
        {
            juce::MemoryBlock saved;
            core.getStateInformation (saved);
            if (i % 4 == 0)
            {
                const auto& state = i % 8 == 0 ? a : b;
                core.setStateInformation (state.getData(), (int) state.getSize());
            }
        }
        stop = true;
    });

    // Tone dumps arrive by MIDI; the value display polls the name.
    std::thread audio ([&]
    {
        const auto dump = toneDump ("DUMP");
        while (! stop)
            handler.receiveSysexFromMidi (dump.data(), (int) dump.size(), false);
    });
    std::thread display ([&]
    {
        while (! stop)
            if (! written.contains (core.getParams().getProgramName()))
                ++strangeNames;
    });

    // The message thread: the dumps' work, an import, a rename in the browser.
    const auto import = toneDump ("IMPORT");
    while (! stop)
    {
        handler.applyReceivedDumps();
        handler.receiveSysex (juce::MidiMessage (import.data(), (int) import.size()), false, {});
        core.setProgramNameInternal ("Renamed");
    }

    host.join();
    audio.join();
    display.join();
    EXPECT_EQ (strangeNames.load(), 0);

    // The record survived whole: a save writes what the last load gave it.
    const auto state = hostState ("Host A");
    core.setStateInformation (state.getData(), (int) state.getSize());
    const auto document = core.getCurrentProgramStateInformationAsXml ({});
    EXPECT_EQ (document.getStringAttribute ("author"), "Ann");
    EXPECT_EQ (document.getStringAttribute ("tags"), "Pad Warm");
}

// The preset menu's "new program" empties the record as every other writer
// does: under the record's lock, never while a save copies it.
TEST (PresetRecord, ANewProgramWaitsForTheRecordsLock)
{
    ScopedHome home;
    ASSERT_TRUE (home.keepFactoryBankOut());
    KivCore core;
    const auto state = hostState ("Host A");
    core.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (core.getParams().presetData.author, "Ann");

    std::atomic<bool> started { false }, finished { false };
    std::thread menu;
    {
        const juce::ScopedLock saving (core.getParams().recordLock);
        menu = std::thread ([&]
        {
            started = true;
            core.startNewProgram ("Init");
            finished = true;
        });
        while (! started)
            std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::milliseconds (200)); // time enough to reach the record
        EXPECT_FALSE (finished.load());
        EXPECT_EQ (core.getParams().presetData.author, "Ann");
    }
    menu.join();
    EXPECT_TRUE (core.getParams().presetData.author.isEmpty());
    EXPECT_EQ (core.getParams().getProgramName(), "Init");
}
