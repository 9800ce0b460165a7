// The checks plug-in validators run, on the built modules: instances on many
// threads, lifecycle orders, block sizes and rates, random automation, state,
// malformed MIDI. What the audio thread may not do is in AudioThreadTests.

#include "PluginHost.h"

#include <random>
#include <thread>

using namespace kivtest;

namespace
{
    float peak (const juce::AudioBuffer<float>& b)
    {
        float m = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            m = std::max (m, b.getMagnitude (ch, 0, b.getNumSamples()));
        return m;
    }

    // A bounded, finite block: what every host expects whatever it sends.
    ::testing::AssertionResult sane (const juce::AudioBuffer<float>& b)
    {
        if (! allFinite (b))
            return ::testing::AssertionFailure() << "non-finite sample";
        if (peak (b) > 16.0f)
            return ::testing::AssertionFailure() << "peak " << peak (b);
        return ::testing::AssertionSuccess();
    }

    juce::MidiBuffer notes (int block, int blockSize)
    {
        juce::MidiBuffer m;
        const int at = (block * 37) % std::max (1, blockSize);
        if (block % 8 == 0)
            m.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), at);
        if (block % 8 == 5)
            m.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 5) % 24), at);
        return m;
    }

    ::testing::AssertionResult process (juce::AudioPluginInstance& p, int size, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, size);
        buffer.clear();
        p.processBlock (buffer, midi);
        return sane (buffer) << " in a block of " << size;
    }

    std::vector<float> values (juce::AudioPluginInstance& p)
    {
        std::vector<float> v;
        for (int i = 0; i < 92; ++i)
            v.push_back (p.getParameters()[i]->getValue());
        return v;
    }
}

class Validator : public BothFormats {};

TEST_P (Validator, ManyInstancesProcessConcurrently)
{
    constexpr int numInstances = 6;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 0; i < numInstances; ++i)
    {
        plugins.push_back (load (GetParam(), 48000.0, 256));
        ASSERT_NE (plugins.back(), nullptr);
        plugins.back()->prepareToPlay (48000.0, 256);
    }

    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < numInstances; ++t)
    {
        threads.emplace_back ([&, t]
        {
            auto& p = *plugins[(size_t) t];
            juce::AudioBuffer<float> buffer (2, 256);
            for (int b = 0; b < 150; ++b)
            {
                auto midi = notes (b + t, 256);
                buffer.clear();
                p.processBlock (buffer, midi);
                if (! allFinite (buffer))
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (failures.load(), 0);

    for (auto& p : plugins)
        p->releaseResources();
    plugins.clear();

    // Create and destroy in a row, as a host scanning or undoing does.
    for (int i = 0; i < 10; ++i)
    {
        auto p = load (GetParam(), 44100.0, 64);
        ASSERT_NE (p, nullptr);
        if (i % 2 == 0)
        {
            p->prepareToPlay (44100.0, 64);
            EXPECT_TRUE (process (*p, 64, notes (0, 64)));
        }
    }
}

TEST_P (Validator, LifecycleOrdersBlockSizesAndRates)
{
    auto p = load (GetParam(), 44100.0, 512);
    ASSERT_NE (p, nullptr);

    p->prepareToPlay (44100.0, 512);
    p->prepareToPlay (44100.0, 512);
    p->releaseResources();
    p->prepareToPlay (48000.0, 512);

    std::mt19937 random (7);
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 44100.0 })
    {
        // A new rate mid-stream, without a release in between.
        p->setPlayConfigDetails (0, 2, rate, 512);
        p->prepareToPlay (rate, 512);
        for (int b = 0; b < 40; ++b)
        {
            // VST3 forbids blocks above the announced maximum (JUCE's wrapper
            // has scratch buffers of that size); VST2 hosts may send them.
            const int largest = GetParam() == Format::vst2 ? 1024 : 512;
            const int size = b % 10 == 9 ? largest : (int) (random() % 513);
            ASSERT_TRUE (process (*p, size, notes (b, size)));
        }
    }

    p->releaseResources();
    p->releaseResources();
    p->prepareToPlay (48000.0, 128);
    EXPECT_TRUE (process (*p, 128, notes (0, 128)));
}

TEST_P (Validator, RandomAutomationWithOutOfRangeValuesStaysBounded)
{
    auto p = load (GetParam(), 48000.0, 256);
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 256);

    std::mt19937 random (99);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float odd[] = { -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e9f, -0.0f };

    for (int b = 0; b < 300; ++b)
    {
        // Split the block at random offsets and move parameters between the pieces.
        int remaining = 256;
        while (remaining > 0)
        {
            const int piece = std::min (remaining, 1 + (int) (random() % 128));
            auto& parameters = p->getParameters();
            juce::String moved;
            for (int k = 0; k < 3; ++k)
            {
                auto* parameter = parameters[(int) (random() % 92)];
                const float v = random() % 10 == 0 ? odd[random() % std::size (odd)] : unit (random);
                parameter->setValue (v);
                moved << parameter->getName (100) << "=" << v << " ";
            }
            ASSERT_TRUE (process (*p, piece, notes (b, piece))) << " after " << moved;
            remaining -= piece;
        }
    }
}

TEST_P (Validator, StateRestoresIntoAFreshInstanceAndBadStateChangesNothing)
{
    auto p = load (GetParam());
    ASSERT_NE (p, nullptr);

    std::mt19937 random (3);
    for (int i = 0; i < 92; ++i)
    {
        if (random() % 2 != 0)
            continue;
        auto* parameter = p->getParameters()[i];
        float v = (float) (random() % 1000) / 999.0f;
        // Stepped parameters hold whole steps; the host would show the snapped value.
        const int steps = parameter->getNumSteps();
        if (steps > 1 && steps < 1000)
            v = std::round (v * (float) (steps - 1)) / (float) (steps - 1);
        parameter->setValueNotifyingHost (v);
    }

    juce::MemoryBlock state;
    p->getStateInformation (state);

    auto fresh = load (GetParam());
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    const auto restored = values (*fresh);
    // The host's own view of a stepped parameter is not snapped; reading the
    // state back into the original gives the values the plug-in really holds.
    p->setStateInformation (state.getData(), (int) state.getSize());
    const auto original = values (*p);
    for (int i = 0; i < 92; ++i)
        EXPECT_NEAR (restored[(size_t) i], original[(size_t) i], 1.0e-6f) << i;

    // Two fresh instances given the same state sound the same.
    auto twin = load (GetParam());
    ASSERT_NE (twin, nullptr);
    twin->setStateInformation (state.getData(), (int) state.getSize());
    auto chord = [] (int b, juce::MidiBuffer& m)
    {
        if (b == 0)
            for (int n : { 48, 60, 64, 67 })
                m.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), 0);
    };
    fresh->prepareToPlay (48000.0, 256);
    twin->prepareToPlay (48000.0, 256);
    auto a = render (*fresh, 100, 256, chord);
    auto b = render (*twin, 100, 256, chord);
    // Noise and pitch drift are random per instance, so the two renders are
    // compared by level, block by block, not sample by sample.
    for (int block = 0; block < 100; block += 10)
    {
        const float ra = a.getRMSLevel (0, block * 256, 2560), rb = b.getRMSLevel (0, block * 256, 2560);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (ra, -80.0f), juce::Decibels::gainToDecibels (rb, -80.0f), 2.0f) << block;
    }

    // Empty, truncated and random state: refused, nothing changes.
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();
    bad.emplace_back (state.getData(), state.getSize() / 2);
    bad.emplace_back (state.getData(), (size_t) 9);
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock junk ((size_t) (1 + random() % 4000));
        for (size_t b = 0; b < junk.getSize(); ++b)
            static_cast<uint8_t*> (junk.getData())[b] = (uint8_t) random();
        bad.push_back (junk);
    }
    for (auto& b : bad)
    {
        fresh->setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_EQ (values (*fresh), restored);
    }
}

TEST_P (Validator, MalformedMidiAndNoStuckNotesAfterAllNotesOff)
{
    auto p = load (GetParam(), 48000.0, 256);
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 256);

    std::mt19937 random (11);
    for (int b = 0; b < 200; ++b)
    {
        juce::MidiBuffer midi;
        for (int e = 0; e < 12; ++e)
        {
            uint8_t bytes[3] = { (uint8_t) (0x80 | (random() % 0x70)), (uint8_t) (random() % 128), (uint8_t) (random() % 128) };
            midi.addEvent (bytes, 1 + (int) (random() % 3), (int) (random() % 256));
        }
        // A SysEx that never ends and note-offs without note-ons.
        const uint8_t sysex[] = { 0xf0, 0x41, 0x10, 0x7f, 0x01, 0x02 };
        midi.addEvent (sysex, (int) sizeof (sysex), (int) (random() % 256));
        midi.addEvent (juce::MidiMessage::noteOff (1 + (int) (random() % 16), (int) (random() % 128)), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + (int) (random() % 16), (int) (random() % 128), (int) (random() % 128)), 5);
        ASSERT_TRUE (process (*p, 256, midi));
    }

    // Hold off, sustain off, then all notes off on every channel.
    juce::MidiBuffer off;
    for (int ch = 1; ch <= 16; ++ch)
    {
        off.addEvent (juce::MidiMessage::controllerEvent (ch, 64, 0), 0);
        off.addEvent (juce::MidiMessage::allNotesOff (ch), 1);
    }
    ASSERT_TRUE (process (*p, 256, off));

    // With the patch's longest release, a few seconds bring silence.
    juce::AudioBuffer<float> tail (2, 256);
    float last = 1.0f;
    for (int b = 0; b < 2400; ++b)
    {
        juce::MidiBuffer none;
        tail.clear();
        p->processBlock (tail, none);
        last = peak (tail);
    }
    EXPECT_LT (last, 1.0e-3f);
}

KIV_BOTH_FORMATS (Validator);
