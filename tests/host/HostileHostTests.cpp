// The built modules driven as a careless or hostile host drives them, through
// JUCE's hosting: stray MIDI bytes of every kind.

#include "PluginHost.h"

#include <functional>

using namespace kivtest;

namespace
{
    float peakOf (const juce::AudioBuffer<float>& b)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
        return peak;
    }

    class HostileHost : public BothFormats {};
}

// Every status byte alone and with one to three data bytes, as a host passes
// on whatever a device sent (JUCE's VST3 hosting turns a lone F0 into a SysEx
// of 0xffffffff bytes), with SysEx off and on: each block comes back finite
// and a note still sounds afterwards.
TEST_P (HostileHost, EveryStatusByteAloneOrWithDataBytes)
{
    auto plugin = load (GetParam(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    auto* sysex = findParameter (*plugin, "SYSEX");
    ASSERT_NE (sysex, nullptr);

    juce::AudioBuffer<float> buffer (2, 256);
    for (const float sysexOn : { 0.0f, 1.0f })
    {
        sysex->setValueNotifyingHost (sysexOn);
        for (int status = 0x80; status <= 0xff; ++status)
        {
            juce::MidiBuffer midi;
            const juce::uint8 bytes[] = { (juce::uint8) status, 0x3c, 0x64, 0x01 };
            for (int dataBytes = 0; dataBytes <= 3; ++dataBytes)
                midi.addEvent (bytes, 1 + dataBytes, 10 * dataBytes);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer)) << "status " << status;
        }
    }

    // JUCE's VST3 hosting reads past the end of a short message and may turn
    // what lies there into any parameter change, the wrapper's bypass among
    // them: the host's own doing, undone here.
    if (auto* bypass = findParameter (*plugin, "Bypass"))
        bypass->setValueNotifyingHost (0.0f);

    const auto sound = render (*plugin, 40, 256, [] (int b, juce::MidiBuffer& midi)
    {
        if (b == 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        if (b == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    });
    EXPECT_TRUE (allFinite (sound));
    EXPECT_GT (peakOf (sound), 1.0e-3f);
    plugin->releaseResources();
}

// An all-notes-off storm of 8192 controllers in one block: the block's MIDI
// comes back to the host, but at most 2048 events of it (JUCE's VST2 hosting
// reads it back at N^2 cost), the first ones in their order.
TEST_P (HostileHost, DenseMidiEchoIsBoundedPerBlock)
{
    auto plugin = load (GetParam(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    constexpr int numEvents = 8192;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < 3; ++block)
    {
        juce::MidiBuffer midi;
        for (int e = 0; e < numEvents; ++e)
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + e % 16, 123, 0), e * 256 / numEvents);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer));

        int echoed = 0, previousTime = 0;
        for (const auto event : midi)
        {
            const auto m = event.getMessage();
            if (echoed < 16)
                EXPECT_TRUE (m.isControllerOfType (123) && m.getChannel() == 1 + echoed) << "event " << echoed;
            EXPECT_GE (event.samplePosition, previousTime);
            previousTime = event.samplePosition;
            ++echoed;
        }
        EXPECT_GE (echoed, 16); // VST3 hosting hands controllers over as parameters, one per channel
        EXPECT_LE (echoed, 2048) << "events sent back in block " << block;
    }
    plugin->releaseResources();
}

// Five notes, then 30,000 key-pressure events in one block, more than the
// block's room for the host's MIDI holds, then what ends the notes, last:
// whatever the kind of ending, the notes fall silent after their release.
// Rendered offline, where the hold pedal reaches its parameter within the
// block. VST2 only: JUCE's VST3 hosting hands a block no more than 2048
// events and drops the rest itself.
TEST (HostileVst2Host, NotesEndAfterAFloodPastTheMidiRoom)
{
    constexpr int blockSize = 256, flood = 30000;
    const int keys[] = { 48, 55, 60, 64, 67 };

    struct Case
    {
        const char* name;
        bool pedal; // held from before the notes, which are let go before the flood
        std::function<void (juce::MidiBuffer&, int at)> end;
    };
    const auto eachKey = [keys] (auto message)
    {
        return [keys, message] (juce::MidiBuffer& m, int at)
        {
            for (int key : keys)
                m.addEvent (message (key), at);
        };
    };
    const Case cases[] = {
        { "note-offs", false, eachKey ([] (int key) { return juce::MidiMessage::noteOff (1, key, (juce::uint8) 64); }) },
        { "note-ons of velocity 0", false, eachKey ([] (int key) { return juce::MidiMessage::noteOn (1, key, (juce::uint8) 0); }) },
        { "the hold pedal let go", true, [] (juce::MidiBuffer& m, int at) { m.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), at); } },
        { "all notes off", false, [] (juce::MidiBuffer& m, int at) { m.addEvent (juce::MidiMessage::allNotesOff (1), at); } },
    };

    juce::MidiBuffer floodOnly;
    for (int i = 0; i < flood; ++i)
        floodOnly.addEvent (juce::MidiMessage::aftertouchChange (1, 30, i % 128), i * (blockSize - 1) / flood);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = load (Format::vst2, 48000.0, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->setNonRealtime (true);
        plugin->prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto renderSilence = [&]
        {
            juce::MidiBuffer none;
            buffer.clear();
            plugin->processBlock (buffer, none);
        };

        juce::MidiBuffer start;
        if (c.pedal)
            start.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        for (int key : keys)
            start.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 1);
        if (c.pedal)
            for (int key : keys)
                start.addEvent (juce::MidiMessage::noteOff (1, key), 2);
        buffer.clear();
        plugin->processBlock (buffer, start);
        for (int block = 0; block < 48000 / blockSize; ++block)
            renderSilence();

        auto floodThenEnd = floodOnly;
        c.end (floodThenEnd, blockSize - 1);
        buffer.clear();
        plugin->processBlock (buffer, floodThenEnd);
        ASSERT_TRUE (allFinite (buffer));
        ASSERT_GT (peakOf (buffer), 1.0e-3f) << "the notes sound a second on, before they end";

        // Ten seconds of audio at most; a note left on sounds for ever.
        bool silent = false;
        for (int block = 0; block < 48000 * 10 / blockSize && ! silent; ++block)
        {
            renderSilence();
            silent = peakOf (buffer) < 1.0e-4f;
        }
        EXPECT_TRUE (silent) << "still sounding: " << peakOf (buffer);
        plugin->releaseResources();
    }
}

// Prepared for 512 samples, a host sends blocks of 2048 (and one of 4099,
// also with one buffer for both outputs): the sound and the MIDI sent back
// are those of the same notes in blocks of 512, where the buffers made for
// 512 would have been overrun.
TEST_P (HostileHost, BlocksLongerThanAnnouncedSoundAsAnnouncedOnes)
{
    constexpr int prepared = 512, total = 4096;
    const auto events = [] (juce::MidiBuffer& midi, int blockStart, int blockLength)
    {
        const std::pair<int, juce::MidiMessage> timeline[] = {
            { 3, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
            { 1100, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) },
            { 2600, juce::MidiMessage::noteOff (1, 60) },
            { 3500, juce::MidiMessage::noteOff (1, 67) },
        };
        for (const auto& [time, message] : timeline)
            if (time >= blockStart && time < blockStart + blockLength)
                midi.addEvent (message, time - blockStart);
    };

    struct Rendered
    {
        juce::AudioBuffer<float> sound { 2, total };
        std::vector<std::pair<int, int>> echoes; // time, note
    };

    const auto renderIn = [&] (std::initializer_list<int> blocks, bool oneBufferForBoth = false)
    {
        Rendered r;
        auto plugin = load (GetParam(), 48000.0, prepared);
        if (plugin == nullptr)
            return r;
        plugin->prepareToPlay (48000.0, prepared);
        int start = 0;
        for (const int length : blocks)
        {
            juce::AudioBuffer<float> storage (2, length);
            storage.clear();
            // Some hosts hand over one buffer for both outputs.
            float* shared[] = { storage.getWritePointer (0), storage.getWritePointer (0) };
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, length);
            if (oneBufferForBoth)
                block.setDataToReferTo (shared, 2, length);
            juce::MidiBuffer midi;
            events (midi, start, length);
            plugin->processBlock (block, midi);
            for (const auto m : midi)
                if (m.getMessage().isNoteOnOrOff())
                    r.echoes.emplace_back (start + m.samplePosition, m.getMessage().getNoteNumber());
            const auto used = std::min (length, total - start);
            for (int ch = 0; ch < 2; ++ch)
                r.sound.copyFrom (ch, start, block, ch, 0, used);
            start += length;
        }
        plugin->releaseResources();
        return r;
    };

    const auto announced = renderIn ({ 512, 512, 512, 512, 512, 512, 512, 512 });
    const auto longer = renderIn ({ 2048, 2048 });
    const auto ragged = renderIn ({ 4099 });
    const auto shared = renderIn ({ 4099 }, true);

    ASSERT_GT (peakOf (announced.sound), 0.01f);
    EXPECT_EQ (announced.echoes, (std::vector<std::pair<int, int>> { { 3, 60 }, { 1100, 67 }, { 2600, 60 }, { 3500, 67 } }));
    for (const auto* r : { &longer, &ragged, &shared })
    {
        ASSERT_TRUE (allFinite (r->sound));
        EXPECT_EQ (r->echoes, announced.echoes);
        if (r == &shared)
            continue;
        // Each voice starts at a random phase and drifts: the loudness of
        // each channel over every 128 samples is compared.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; i += 128)
            {
                const auto want = announced.sound.getRMSLevel (ch, i, 128), got = r->sound.getRMSLevel (ch, i, 128);
                EXPECT_NEAR (got, want, 0.1f * want + 1.0e-4f) << (r == &longer ? "blocks of 2048" : "a block of 4099")
                                                              << ", channel " << ch << " at " << i;
            }
    }
}

KIV_BOTH_FORMATS (HostileHost);
