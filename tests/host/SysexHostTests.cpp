// SysEx through the built modules: tone dumps and single-parameter messages in
// the block's MIDI, and the messages the plug-in sends back.

#include "PluginHost.h"
#include "../HostStateDocument.h"

#include <atomic>
#include <thread>

using namespace kivtest;

namespace
{
    std::vector<Bytes> sysexIn (const juce::MidiBuffer& midi)
    {
        std::vector<Bytes> found;
        for (const auto event : midi)
            if (event.getMessage().isSysEx())
                found.emplace_back (event.data, event.data + event.numBytes);
        return found;
    }

    /** A second instance holding the first one's state: a VST3 host learns of
        the plug-in's own parameter changes only asynchronously. */
    std::unique_ptr<juce::AudioPluginInstance> reloaded (juce::AudioPluginInstance& plugin, Format format)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        auto copy = load (format);
        if (copy != nullptr)
            copy->setStateInformation (state.getData(), (int) state.getSize());
        return copy;
    }

    /** The plug-in's own state bytes as text; a VST3 host wraps them in base64. */
    juce::String pluginState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock inner (hostState);
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                inner.fromBase64Encoding (component->getAllSubText());

        juce::String text;
        for (size_t i = 0; i < inner.getSize(); ++i)
            if (inner[i] != 0)
                text << juce::String::charToString ((juce::juce_wchar) (juce::uint8) inner[i]);
        return text;
    }

    class Sysex : public BothFormats {};
}

TEST_P (Sysex, ToneDumpAppliesWithinTheBlockAndIsEchoed)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 128);

    auto* sysexOn = findParameter (*plugin, "SYSEX");
    auto* volume = findParameter (*plugin, "Volume");
    ASSERT_TRUE (sysexOn != nullptr && volume != nullptr);

    sysexOn->setValueNotifyingHost (1.0f);
    volume->setValueNotifyingHost (0.1f);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    const auto dump = toneDump ("HI", { { 13, 0x7f }, { 58, 0x7f } });
    midi.addEvent (dump.data(), (int) dump.size(), 10);
    buffer.clear();
    plugin->processBlock (buffer, midi);

    EXPECT_TRUE (allFinite (buffer));

    // The tone's name becomes the program name, which the host state carries,
    // once the message thread has had its turn (the audio thread leaves it there).
    bool named = false;
    for (int tick = 0; tick < 250 && ! named; ++tick)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        named = pluginState (state).contains ("programname=\"HI\"");
    }
    EXPECT_TRUE (named);

    auto copy = reloaded (*plugin, GetParam());
    ASSERT_NE (copy, nullptr);

    EXPECT_FLOAT_EQ (findParameter (*copy, "DCO1 Tune")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (findParameter (*copy, "VCA Env Mode")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (findParameter (*copy, "Volume")->getValue(), 0.5f); // reset to its default
    EXPECT_FLOAT_EQ (findParameter (*copy, "SYSEX")->getValue(), 1.0f);

    // Every change the dump made goes out again as a single-parameter message.
    const Bytes tuneEcho { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x7f, 0xf7 };
    const auto out = sysexIn (midi);
    EXPECT_NE (std::find (out.begin(), out.end(), tuneEcho), out.end());
    for (const auto& m : out)
        for (size_t i = 1; i + 1 < m.size(); ++i)
            EXPECT_LT (m[i], 0x80);

    // Applied once: the following blocks carry no second echo.
    int echoes = (int) std::count (out.begin(), out.end(), tuneEcho);
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer next;
        buffer.clear();
        plugin->processBlock (buffer, next);
        const auto more = sysexIn (next);
        echoes += (int) std::count (more.begin(), more.end(), tuneEcho);
    }
    EXPECT_EQ (echoes, 1);

    plugin->releaseResources();
}

TEST_P (Sysex, IgnoredWhileSwitchedOffAndWhenMalformed)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 64);

    const auto dump = toneDump ("OFF", { { 13, 0x7f } });
    const Bytes truncated { 0xf0, 0x41, 0x35, 0x00, 0xf7 };
    const Bytes wrongMaker { 0xf0, 0x43, 0x35, 0x00, 0x21, 0x20, 0x01, 0x00, 0xf7 };

    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (dump.data(), (int) dump.size(), 0);
        midi.addEvent (truncated.data(), (int) truncated.size(), 1);
        midi.addEvent (wrongMaker.data(), (int) wrongMaker.size(), 2);
        plugin->processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
    }

    auto copy = reloaded (*plugin, GetParam());
    ASSERT_NE (copy, nullptr);
    EXPECT_FLOAT_EQ (findParameter (*copy, "DCO1 Tune")->getValue(), 0.5f);
    plugin->releaseResources();
}

// A host automating a parameter from its own thread as fast as it can while
// SysEx is on: every block returns with at most one message per parameter
// (and one dump), and once the automation stops the next block carries the
// last value set.
TEST_P (Sysex, ParameterSetAtFullSpeedFromAHostThreadKeepsEveryBlockBounded)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 128);

    auto* sysexOn = findParameter (*plugin, "SYSEX");
    auto* tune = findParameter (*plugin, "DCO1 Tune");
    ASSERT_TRUE (sysexOn != nullptr && tune != nullptr);
    sysexOn->setValueNotifyingHost (1.0f);

    constexpr long wantedSets = 200000;
    constexpr size_t mostPerBlock = 48 + 9 + 1; // tone and patch numbers, one dump
    std::atomic<long> sets { 0 };
    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        for (long i = 0; ! stop; ++i)
        {
            tune->setValue ((float) (i % 25) / 24.0f);
            ++sets;
        }
    });

    juce::AudioBuffer<float> buffer (2, 128);
    size_t most = 0;
    int blocks = 0;
    while (sets < wantedSets || blocks < 10)
    {
        juce::MidiBuffer midi;
        buffer.clear();
        plugin->processBlock (buffer, midi);
        most = std::max (most, sysexIn (midi).size());
        ++blocks;
    }
    stop = true;
    automation.join();

    // The automation may have stopped on the top value itself, and setting a
    // value a parameter already has sends nothing: go through the bottom
    // first, in a block of its own.
    tune->setValue (0.0f);
    {
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }
    tune->setValue (1.0f);

    EXPECT_LE (most, mostPerBlock) << blocks << " blocks for " << sets.load() << " sets";

    std::vector<Bytes> last;
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        buffer.clear();
        plugin->processBlock (buffer, midi);
        for (auto& m : sysexIn (midi))
            last.push_back (std::move (m));
    }
    const Bytes tuneAtTop { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x7f, 0xf7 };
    ASSERT_FALSE (last.empty());
    EXPECT_EQ (last.back(), tuneAtTop);
    plugin->releaseResources();
}

// The MIDI-learn map through SysEx: CLEAR empties it every time it is sent, and
// a tone dump (the first after start, or one after a CLEAR) keeps it.
TEST_P (Sysex, LearnMapClearsEveryTimeAndToneDumpsKeepIt)
{
    auto plugin = load (GetParam());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 128);
    findParameter (*plugin, "SYSEX")->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> buffer (2, 128);
    const auto block = [&] (std::initializer_list<Bytes> events)
    {
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e.data(), (int) e.size(), 0);
        buffer.clear();
        plugin->processBlock (buffer, midi);
    };
    const auto state = [&]
    {
        juce::MemoryBlock bytes;
        plugin->getStateInformation (bytes);
        return innerDocument (bytes);
    };
    // Single-parameter messages reach the message thread in order: once the
    // cutoff shows `value`, everything sent before it has been applied.
    const auto settle = [&] (juce::uint8 value)
    {
        block ({ { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x22, value, 0xf7 } });
        bool arrived = false;
        for (int tick = 0; tick < 500 && ! arrived; ++tick)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            block ({});
            if (auto document = state())
                if (auto* program = findElement (*document, [] (const juce::XmlElement& e) { return e.hasAttribute ("VcfCutoff"); }))
                    arrived = std::abs (program->getDoubleAttribute ("VcfCutoff") - value / 127.0) < 1.0e-4;
        }
        ASSERT_TRUE (arrived) << "cutoff " << (int) value;
    };
    const auto mapped = [&]
    {
        juce::StringArray entries;
        if (auto document = state())
            if (auto* map = findTag (*document, "midimap"))
                for (auto* entry : map->getChildIterator())
                    entries.add (entry->getStringAttribute ("controllernumber") + ":" + entry->getStringAttribute ("param"));
        return entries;
    };

    const Bytes learnOn { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x7f, 0xf7 };
    const Bytes learnOff { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x00, 0xf7 };
    const Bytes clear { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2e, 0x7f, 0xf7 };
    const Bytes controller74 { 0xb0, 74, 64 };
    juce::uint8 mark = 1;
    // Armed, the cutoff changed last, controller 74 binds to it.
    const auto bind = [&]
    {
        block ({ learnOn });
        settle (mark++);
        block ({ controller74, learnOff });
        settle (mark++);
        ASSERT_EQ (mapped(), juce::StringArray ("74:VcfCutoff"));
    };

    bind();
    block ({ toneDump ("FIRST", { { 13, 0x7f } }) });
    settle (mark++);
    EXPECT_EQ (mapped(), juce::StringArray ("74:VcfCutoff")) << "the first dump";

    for (int round = 1; round <= 3; ++round)
    {
        block ({ clear });
        settle (mark++);
        EXPECT_TRUE (mapped().isEmpty()) << "CLEAR number " << round << ": " << mapped().joinIntoString (" ");
        bind();
        block ({ toneDump ("AGAIN", { { 13, 0x10 } }) });
        settle (mark++);
        EXPECT_EQ (mapped(), juce::StringArray ("74:VcfCutoff")) << "a dump after CLEAR number " << round;
    }
    plugin->releaseResources();
}

KIV_BOTH_FORMATS (Sysex);
