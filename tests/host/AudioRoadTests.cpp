// The block road seen from a host: MIDI through to the MIDI output, the
// hand-over of wheels and hold in real-time and offline rendering, odd block
// sizes and a sample-rate change while playing.

#include "PluginHost.h"
#include "SignalMeasure.h"
#include "../HostStateDocument.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace kivtest;

namespace
{
    struct Block
    {
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
    };

    Block renderBlock (juce::AudioPluginInstance& p, const juce::MidiBuffer& in, int numSamples)
    {
        Block b { juce::AudioBuffer<float> (juce::jmax (2, p.getTotalNumOutputChannels()), numSamples), in };
        b.audio.clear();
        p.processBlock (b.audio, b.midi);
        return b;
    }

    /** Pitch of the left channel over [start, end). */
    double frequency (const juce::AudioBuffer<float>& audio, double rate, int start, int end)
    {
        return frequencyOf (audio.getReadPointer (0, start), (size_t) (end - start), rate);
    }

    float rms (const juce::AudioBuffer<float>& audio, int start, int end)
    {
        return audio.getRMSLevel (0, start, end - start);
    }

    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    const juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
    const juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }
    const juce::MidiMessage hold (bool on) { return juce::MidiMessage::controllerEvent (1, 64, on ? 127 : 0); }
    const juce::MidiMessage wheelUp() { return juce::MidiMessage::pitchWheel (1, 16383); }

    std::unique_ptr<juce::AudioPluginInstance> prepared (Format f, double rate, int block, bool offline)
    {
        auto plugin = load (f, rate, block);
        if (plugin != nullptr)
        {
            plugin->setNonRealtime (offline);
            plugin->prepareToPlay (rate, block);
        }
        return plugin;
    }

    constexpr double roadRate = 48000.0;
    constexpr int roadBlockSize = 4096;
}

class AudioRoadHost : public BothFormats {};

TEST_P (AudioRoadHost, IncomingMidiReappearsUnchangedInTheMidiOutput)
{
    auto plugin = prepared (GetParam(), roadRate, 256, false);
    ASSERT_NE (plugin, nullptr);

    const auto in = events ({ { noteOn (60), 3 },
                              { juce::MidiMessage::controllerEvent (2, 74, 99), 10 },
                              { juce::MidiMessage::pitchWheel (1, 12000), 20 },
                              { juce::MidiMessage::channelPressureChange (1, 77), 30 },
                              { noteOff (60), 40 } });

    const auto out = renderBlock (*plugin, in, 256).midi;

    // JUCE's VST3 hosting sends controllers, pressure and the wheel as
    // parameter changes, which arrive at the block start: positions are
    // compared for notes there, for everything in VST2.
    const auto keepsPosition = [&] (const juce::uint8* data)
    {
        return GetParam() == Format::vst2 || (data[0] & 0xe0) == 0x80;
    };

    std::vector<std::pair<int, std::vector<juce::uint8>>> expected, actual;
    for (const auto e : in)
        expected.emplace_back (keepsPosition (e.data) ? e.samplePosition : 0, std::vector<juce::uint8> (e.data, e.data + e.numBytes));
    for (const auto e : out)
        actual.emplace_back (keepsPosition (e.data) ? e.samplePosition : 0, std::vector<juce::uint8> (e.data, e.data + e.numBytes));

    std::sort (expected.begin(), expected.end());
    std::sort (actual.begin(), actual.end());
    EXPECT_EQ (actual, expected);
    plugin->releaseResources();
}

TEST_P (AudioRoadHost, OfflineRenderingAppliesWheelAndHoldWithinTheBlock)
{
    auto plugin = prepared (GetParam(), roadRate, roadBlockSize, true);
    ASSERT_NE (plugin, nullptr);

    const auto plain = renderBlock (*plugin, events ({ { noteOn (57), 0 } }), roadBlockSize);
    const auto before = frequency (plain.audio, roadRate, roadBlockSize / 2, roadBlockSize);
    ASSERT_GT (before, 100.0);

    const auto bent = renderBlock (*plugin, events ({ { wheelUp(), 0 } }), roadBlockSize);
    EXPECT_GT (frequency (bent.audio, roadRate, roadBlockSize / 2, roadBlockSize), before * 1.2);

    // Hold pressed before the key is let go keeps the note sounding.
    renderBlock (*plugin, events ({ { hold (true), 10 }, { noteOff (57), 100 } }), roadBlockSize);
    const auto held = renderBlock (*plugin, {}, roadBlockSize);
    EXPECT_GT (rms (held.audio, 0, roadBlockSize), 0.01f);

    renderBlock (*plugin, events ({ { hold (false), 0 } }), roadBlockSize);
    const auto released = renderBlock (*plugin, {}, roadBlockSize);
    EXPECT_LT (rms (released.audio, roadBlockSize / 2, roadBlockSize), 0.001f);
    plugin->releaseResources();
}

TEST_P (AudioRoadHost, RealTimeWheelAndHoldArriveWithinAFewTimerTicks)
{
    auto plugin = prepared (GetParam(), roadRate, roadBlockSize, false);
    ASSERT_NE (plugin, nullptr);

    const auto plain = renderBlock (*plugin, events ({ { noteOn (57), 0 } }), roadBlockSize);
    const auto before = frequency (plain.audio, roadRate, roadBlockSize / 2, roadBlockSize);
    ASSERT_GT (before, 100.0);

    // The timer runs every 20 ms; allow a generous number of ticks.
    renderBlock (*plugin, events ({ { wheelUp(), 0 } }), 64);
    bool bent = false;
    for (int attempt = 0; attempt < 100 && ! bent; ++attempt)
    {
        pumpMessages (20);
        const auto b = renderBlock (*plugin, {}, roadBlockSize);
        bent = frequency (b.audio, roadRate, roadBlockSize / 2, roadBlockSize) > before * 1.2;
    }
    EXPECT_TRUE (bent);

    renderBlock (*plugin, events ({ { hold (true), 0 } }), 64);
    bool held = false;
    for (int attempt = 0; attempt < 100 && ! held; ++attempt)
    {
        pumpMessages (20);
        renderBlock (*plugin, events ({ { noteOn (60), 0 }, { noteOff (60), 32 }, { noteOff (57), 32 } }), 64);
        const auto after = renderBlock (*plugin, {}, roadBlockSize);
        held = rms (after.audio, roadBlockSize / 2, roadBlockSize) > 0.01f;
    }
    EXPECT_TRUE (held);
    plugin->releaseResources();
}

TEST_P (AudioRoadHost, OddBlockSizesAndARateChangeWhilePlaying)
{
    auto plugin = prepared (GetParam(), 44100.0, 4097, false);
    ASSERT_NE (plugin, nullptr);

    // A note spread over odd blocks, with events on their last samples.
    renderBlock (*plugin, events ({ { noteOn (57), 0 } }), 1);
    for (int size : { 7, 4097, 1, 7 })
    {
        const auto b = renderBlock (*plugin, events ({ { juce::MidiMessage::controllerEvent (1, 1, 0), size - 1 } }), size);
        EXPECT_TRUE (allFinite (b.audio)) << size;
        EXPECT_EQ (b.midi.getNumEvents(), 1) << size;
    }
    const auto at44 = renderBlock (*plugin, {}, 4097);
    const auto before = frequency (at44.audio, 44100.0, 1024, 4097);
    ASSERT_GT (before, 100.0);

    // The host moves to 96 kHz: the pitch must stay where it was.
    plugin->releaseResources();
    plugin->prepareToPlay (96000.0, 4097);
    renderBlock (*plugin, events ({ { noteOff (57), 0 }, { noteOn (57), 1 } }), 7);
    renderBlock (*plugin, {}, 4097);
    const auto at96 = renderBlock (*plugin, {}, 4097);
    EXPECT_TRUE (allFinite (at96.audio));
    EXPECT_NEAR (frequency (at96.audio, 96000.0, 1024, 4097), before, before * 0.03);
    plugin->releaseResources();
}

TEST_P (AudioRoadHost, ALearnedControllerMovesItsParameter)
{
    auto plugin = prepared (GetParam(), roadRate, 256, false);
    ASSERT_NE (plugin, nullptr);

    auto* sysexSwitch = findParameter (*plugin, "SYSEX");
    auto* cutoff = findParameter (*plugin, "VCF Cutoff");
    ASSERT_TRUE (sysexSwitch != nullptr && cutoff != nullptr);

    // Learning is armed from outside through a single-parameter SysEx message
    // for the internal "midilearn" control (patch level, number 45).
    sysexSwitch->setValueNotifyingHost (1.0f);
    renderBlock (*plugin, {}, 256);
    const juce::uint8 armLearning[] = { 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x7f };
    renderBlock (*plugin, events ({ { juce::MidiMessage::createSysExMessage (armLearning, (int) sizeof (armLearning)), 0 } }), 256);

    // The control touched last becomes the target of the next controller.
    cutoff->setValueNotifyingHost (0.3f);
    renderBlock (*plugin, {}, 256);

    // The hand-over timer arms learning and applies each learned value at one
    // of its ticks, however late on a loaded machine: the controller is sent
    // again until its value arrives.
    for (const auto [value, expected] : { std::pair { 64, 0.5f }, { 127, 1.0f }, { 0, 0.0f } })
    {
        bool arrived = false;
        for (int tick = 0; tick < 1000 && ! arrived; ++tick)
        {
            const auto move = events ({ { juce::MidiMessage::controllerEvent (1, 74, value), 5 } });
            renderBlock (*plugin, tick % 10 == 0 ? move : juce::MidiBuffer(), 256);
            pumpMessages (20);
            arrived = cutoff->getValue() == expected;
        }
        EXPECT_EQ (cutoff->getValue(), expected) << value;
    }
    plugin->releaseResources();
}

TEST_P (AudioRoadHost, MalformedMidiIsNotPlayed)
{
    auto plugin = prepared (GetParam(), roadRate, 512, false);
    ASSERT_NE (plugin, nullptr);

    const std::vector<std::vector<juce::uint8>> garbage {
        { 0x90, 0xc8, 0x64 }, // note 200
        { 0x90, 0x3c, 0xe4 }, // velocity with the top bit set
        { 0xb0, 0xc8, 0x7f }, // controller 200
        { 0xa0, 0xc8, 0x7f }, // pressure for note 200
        { 0x3c, 0x64 },       // running-status data without a status byte
        { 0xf0, 0x41, 0x35 }, // SysEx without its end byte
    };

    juce::MidiBuffer in;
    int position = 0;
    for (const auto& bytes : garbage)
        in.addEvent (bytes.data(), (int) bytes.size(), position++);

    juce::AudioBuffer<float> all (2, 4 * 512);
    for (int b = 0; b < 4; ++b)
    {
        const auto block = renderBlock (*plugin, b == 0 ? in : juce::MidiBuffer(), 512);
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, b * 512, block.audio, ch, 0, 512);
    }
    EXPECT_TRUE (allFinite (all));
    // JUCE's VST3 hosting turns bad notes into valid ones (it masks the note
    // number) before they reach us; VST2 hands the raw bytes through.
    if (GetParam() == Format::vst2)
        EXPECT_EQ (all.getMagnitude (0, all.getNumSamples()), 0.0f);
    plugin->releaseResources();
}

KIV_BOTH_FORMATS (AudioRoadHost);

namespace
{
    struct HandOverBursts : testing::Test
    {
        void TearDown() override { emptyPresetFolder(); }
    };

    /** The loaded program's name and its cutoff, as the plug-in's state holds them. */
    std::pair<juce::String, double> loadedProgram (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const auto document = innerDocument (state);
        const auto* program = document != nullptr ? findTag (std::as_const (*document), "program") : nullptr;
        if (program == nullptr)
            return {};
        return { program->getStringAttribute ("programname"), program->getDoubleAttribute ("VcfCutoff", -1.0) };
    }

    bool pumpUntil (const std::function<bool()>& done)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + 15000; ! done() && juce::Time::getMillisecondCounter() < end;)
            pumpMessages (10);
        return done();
    }

    juce::MidiMessage sysexMessage (std::initializer_list<juce::uint8> bytes)
    {
        const std::vector<juce::uint8> data (bytes);
        return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
    }
}

// A block of 5000 learned controllers with 200 program changes among them,
// far past what the hand-over queues hold between two of its timer's ticks,
// again and again while that timer runs on its own thread (the VST2 module's
// message thread is its own), at every phase of its ticks: each time the
// block's last program is the one loaded, with its own cutoff, once
// everything has been handed over, whichever tick took which part of the
// block. Two values of another learned controller, each sent once the one
// before it has arrived, show that the hand-over has moved past the burst.
TEST_F (HandOverBursts, Vst2TheLastProgramOfEachBurstWins)
{
    constexpr int numPrograms = 10, repetitions = 40, controllers = 5000, programs = 200;
    const auto cutoffOf = [] (int program) { return 0.1 + 0.08 * program; };
    for (int i = 0; i < numPrograms; ++i)
    {
        const auto file = presetFolder().getChildFile ("Tests/Burst/P" + juce::String (i) + ".kivq5r");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("<kiv><programs><program VcfCutoff=\"" + juce::String (cutoffOf (i)) + "\"/></programs></kiv>"));
    }

    auto plugin = prepared (Format::vst2, roadRate, 512, false);
    ASSERT_NE (plugin, nullptr);
    auto* sysexSwitch = findParameter (*plugin, "SYSEX");
    auto* cutoff = findParameter (*plugin, "VCF Cutoff");
    auto* volume = findParameter (*plugin, "Volume");
    ASSERT_TRUE (sysexSwitch != nullptr && cutoff != nullptr && volume != nullptr);

    // Learning armed and disarmed through single-parameter SysEx messages
    // (the internal "midilearn" control); controller 74 learned for the
    // cutoff, then 7 for the volume.
    const auto learnOn = sysexMessage ({ 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x7f });
    const auto learnOff = sysexMessage ({ 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x2d, 0x00 });
    const auto controllerArrives = [&] (int controller, juce::AudioProcessorParameter& parameter, int value)
    {
        return pumpUntil ([&]
        {
            renderBlock (*plugin, events ({ { juce::MidiMessage::controllerEvent (1, controller, value), 0 } }), 512);
            return parameter.getValue() == (float) value / 127.0f;
        });
    };
    sysexSwitch->setValueNotifyingHost (1.0f);
    renderBlock (*plugin, events ({ { learnOn, 0 } }), 512);
    pumpMessages (50);
    cutoff->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (controllerArrives (74, *cutoff, 5));
    volume->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (controllerArrives (7, *volume, 5));
    renderBlock (*plugin, events ({ { learnOff, 0 } }), 512);
    ASSERT_TRUE (controllerArrives (7, *volume, 9)) << "learning off";
    ASSERT_TRUE (controllerArrives (74, *cutoff, 11)) << "74 still the cutoff's";

    for (int rep = 0; rep < repetitions; ++rep)
    {
        const int last = (rep * 3 + 1) % numPrograms;
        SCOPED_TRACE ("repetition " + juce::String (rep) + ", last program " + juce::String (last));
        juce::MidiBuffer burst;
        for (int i = 0, p = 0; i < controllers; ++i)
        {
            const int at = i * 511 / controllers;
            burst.addEvent (juce::MidiMessage::controllerEvent (1, 74, (i * 7) % 128), at);
            if (i % (controllers / programs) == controllers / programs - 1)
            {
                // Every other program before the last one, never the last one.
                const int program = p == programs - 1 ? last : (last + 1 + p % (numPrograms - 1)) % numPrograms;
                burst.addEvent (juce::MidiMessage::programChange (1, program), at);
                ++p;
            }
        }
        // The block comes at another moment between two ticks each time.
        pumpMessages (rep % 20);
        renderBlock (*plugin, burst, 512);

        const auto expected = "P" + juce::String (last);
        EXPECT_TRUE (pumpUntil ([&] { return loadedProgram (*plugin).first == expected; })) << loadedProgram (*plugin).first;
        EXPECT_TRUE (controllerArrives (7, *volume, 0));
        EXPECT_TRUE (controllerArrives (7, *volume, 127));
        const auto [name, programCutoff] = loadedProgram (*plugin);
        EXPECT_EQ (name, expected);
        EXPECT_NEAR (programCutoff, cutoffOf (last), 1.0e-6) << "a controller of the burst came after its last program";
    }
    plugin->releaseResources();
}
