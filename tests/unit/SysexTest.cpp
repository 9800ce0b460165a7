/*
 * Unit tests for SysexHandler. They cover converting between 7-bit data bytes and parameter
 * values, reading incoming single-parameter and dump messages, building outgoing messages and
 * queuing them for the audio block, and importing dumps into preset files. SysexFixture builds a
 * KivCore and wires a handler to its params, its MIDI processor base, a RecordingProcessor and its
 * properties. Changes the handler hands to the base only land after applyQueuedChanges runs the
 * base's timerCallback. Dumps received on another thread are finished by applyReceivedDumps.
 * Outgoing messages wait until takeOutgoing moves them into a MidiBuffer.
 */
#include "KivCoreInternals.h"
#include "processor/KivCore.h"
#include "core/KivMidiProcessorBase.h"
#include "core/KivProperties.h"
#include "core/SysexHandler.h"
#include "core/SysexValueConverter.h"
#include "ScopedHome.h"
#include "../ParameterWrites.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Wraps a whole frame, from 0xf0 through 0xf7 exactly as the cases spell it out, in a
    // MidiMessage.
    juce::MidiMessage sysex (const Bytes& bytes) { return juce::MidiMessage (bytes.data(), (int) bytes.size()); }

    // Copies the raw bytes back out, so expected and actual messages compare as vectors and gtest
    // prints the differing bytes.
    Bytes bytesOf (const juce::MidiMessage& m) { return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()); }

    /** Records preset saves and writes a marker file, as the processor would. */
    struct RecordingProcessor : IKivProcessorInterface
    {
        // Must be set before any save or name query, because savePreset and getProgramNameInternal
        // dereference it; the fixture constructor sets it.
        Params* params = nullptr;
        // Every path handed to savePreset, in call order; tests count imports by it and the
        // fixture destructor deletes their folders.
        juce::StringArray saved;

        void loadPreset (const juce::String&) override {}
        // Writes the current program name as the file's content, so a test can tell which tone a
        // file was written from, e.g. "Alpha (2).kivq5r" holding "Alpha".
        bool savePreset (const juce::String& fullPath) override
        {
            saved.add (fullPath);
            return juce::File (fullPath).replaceWithText (params->getProgramName());
        }
        // An empty program path and empty default directory; undo and redo report false, and the
        // setters and loadPreset do nothing.
        juce::String getProgramFullPath() override { return {}; }
        juce::String getProgramNameInternal() override { return params->getProgramName(); }
        void setProgramFullPath (const juce::String&) override {}
        void setProgramNameInternal (const juce::String&) override {}
        juce::File getDefaultPresetDirectory() override { return {}; }
        bool undo() override { return false; }
        bool redo() override { return false; }
    };

    struct SysexFixture : testing::Test
    {
        KivCore core;
        // Declared after core and initialised from it; members initialise in declaration order, so
        // moving this above core would read an unbuilt object.
        Params& params = core.getParams();
        RecordingProcessor recorder;
        // Built from params, recorder and core, all declared above it; recorder.params is still
        // null at this point and is only set in the constructor body.
        SysexHandler handler { params, KivCoreInternals::midiProcessorBase (core), recorder, core.getProperties() };
        // Fixed at construction; the import tests check that saved files land in a subfolder of
        // it.
        juce::File presetFolder { core.getProperties().getDefaultPresetDirectory() };

        SysexFixture() { recorder.params = &params; }

        ~SysexFixture() override
        {
            // Removes the folder each saved file went into, e.g. "My Bank", so one test's imports
            // do not change the file names the next one expects.
            for (const auto& path : recorder.saved)
                juce::File (path).getParentDirectory().deleteRecursively();
        }

        // The parameter's value in its own units, e.g. -12 ... 12 for Dco1Tune, which is what the
        // sysex cases state.
        float real (const juce::String& id) { return params.getValue (id); }

        void setReal (const juce::String& id, float value) { kivtest::setReal (params, id, value); }

        /** Applies whatever the hand-over base queued for the message thread. */
        void applyQueuedChanges() { KivCoreInternals::midiProcessorBase (core).timerCallback(); }

        /** A 0x35 tone dump: name bytes 0 ... 9, byte 10 unused, then `tone` for numbers 11 on. */
        static Bytes toneDump (const juce::String& name, const Bytes& tone = {})
        {
            // Byte 1 is the manufacturer, 0x35 the message kind, byte 3 the channel minus one,
            // 0x21 the format and 0x20 the tone level (0x30 would be patch level).
            Bytes m { 0xf0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01 };
            // Names shorter than ten characters are padded with spaces; longer ones are cut to
            // ten.
            for (int i = 0; i < 10; ++i)
                m.push_back (i < name.length() ? (juce::uint8) name[i] : (juce::uint8) ' ');
            m.push_back (0);
            // Numbers 11 ... 58 are 48 values taken from tone in order, zero where tone is
            // shorter; the whole dump is 7 + 10 + 1 + 48 + 1 = 67 bytes.
            for (int i = 11; i <= 58; ++i)
                m.push_back (i - 11 < (int) tone.size() ? tone[(size_t) (i - 11)] : 0);
            m.push_back (0xf7);
            return m;
        }

        juce::Array<juce::File> presetFilesIn (const juce::File& folder)
        {
            // Only direct children ending in .kivq5r, not the subfolders.
            auto files = folder.findChildFiles (juce::File::findFiles, false, "*.kivq5r");
            // Sorted, so the name lists compared below do not depend on directory order.
            files.sort();
            return files;
        }
    };
}

TEST (SysexValueConverter, BothDirectionsByGroup)
{
    // ccBack differs from cc wherever the conversion is not one-to-one: Dco1Tune byte 0 reads as
    // -12 but -12 is sent as 4, and Dco1Range byte 31 reads as 0 but 0 is sent as 16.
    struct Case { const char* id; int cc; float real; int ccBack; };
    const Case cases[] = {
        { "Dco1Tune", 0, -12.0f, 4 },      { "Dco1Tune", 64, 0.0f, 64 },     { "Dco1Tune", 127, 12.0f, 127 },
        { "Dco2Tune", 55, -1.0f, 54 },     { "Dco2Tune", 116, 11.0f, 118 },  { "Dco2Tune", 71, 0.0f, 64 },
        { "Dco2FineTune", 0, -0.5f, 0 },   { "Dco2FineTune", 63, 0.0f, 64 }, { "Dco2FineTune", 127, 0.5f, 127 },
        { "Dco1Range", 31, 0.0f, 16 },     { "Dco1Range", 32, 1.0f, 48 },    { "HpfCutoff", 127, 3.0f, 112 },
        { "ChorusMode", 127, 2.0f, 80 },   { "LfoWaveform", 40, 1.0f, 48 },
        { "VcaEnvMode", 63, 0.0f, 0 },     { "VcaEnvMode", 64, 1.0f, 127 },
        { "AssignModeSelect", 3, 0.0f, 0 }, { "AssignModeSelect", 6, 5.0f, 6 }, { "AftertouchSelect", 1, 1.0f, 1 },
        { "AftertouchSelect", 0, 0.0f, 0 }, { "AssignModeSelect", 4, 3.0f, 3 },
        { "VcfCutoff", 127, 1.0f, 127 },   { "VcfCutoff", 0, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (SysexValueConverter::toRealValue (c.id, c.cc), c.real) << c.id << " " << c.cc;
        EXPECT_EQ (SysexValueConverter::toCcValue (c.id, c.real), c.ccBack) << c.id << " " << c.real;
    }

    // Values that would not fit in a data byte are clamped to 7 bits.
    EXPECT_EQ (SysexValueConverter::toCcValue ("BendRange", 7.0f), 127);
    // A tone number of 100 has no 7-bit byte and is clamped to 127.
    EXPECT_EQ (SysexValueConverter::toCcValue ("ToneNumber", 100.0f), 127);
    // Below its range, -40 goes out as 4, the same byte as -12.
    EXPECT_EQ (SysexValueConverter::toCcValue ("Dco1Tune", -40.0f), 4);
    EXPECT_EQ (SysexValueConverter::toCcValue ("VcfCutoff", -1.0f), 0);
    // Matches the table case where byte 6 reads as 5: the value goes back to 6, not 5.
    EXPECT_EQ (SysexValueConverter::toCcValue ("AssignModeSelect", 5.0f), 6);
}

// A message is the header, then pairs of parameter number and value, then 0xf7. The cases also
// show that channel byte 0x0f and format 0x24 are applied.
TEST_F (SysexFixture, SingleParameterMessagesIn)
{
    // before is set first, so for the ignored messages before equals after and any change fails
    // the case.
    struct Case { Bytes message; const char* id; float before; float after; };
    const Case cases[] = {
        { { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x40, 0xf7 }, "Dco1Tune", 5.0f, 0.0f },
        { { 0xf0, 0x41, 0x36, 0x0f, 0x21, 0x20, 0x01, 0x0d, 0x00, 0xf7 }, "Dco1Tune", 0.0f, -12.0f },
        { { 0xf0, 0x41, 0x36, 0x00, 0x24, 0x20, 0x01, 0x0d, 0x7f, 0xf7 }, "Dco1Tune", 0.0f, 12.0f },
        // The patch level addresses the second table, numbers 11 ... 58 only.
        { { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x26, 0x7f, 0xf7 }, "eqOn", 0.0f, 1.0f },
        { { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x03, 0x02, 0xf7 }, "AssignModeSelect", 0.0f, 0.0f },
        // Another manufacturer, a format other than 0x21 / 0x24, too short: ignored.
        { { 0xf0, 0x42, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x7f, 0xf7 }, "Dco1Tune", 1.0f, 1.0f },
        { { 0xf0, 0x41, 0x36, 0x00, 0x22, 0x20, 0x01, 0x0d, 0x7f, 0xf7 }, "Dco1Tune", 1.0f, 1.0f },
        { { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0xf7 }, "Dco1Tune", 1.0f, 1.0f },
        // Several pairs in one message; 0x0b is "Dco1Range", 0x3b names no parameter.
        { { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x3b, 0x10, 0x0b, 0x7f, 0xf7 }, "Dco1Range", 0.0f, 3.0f },
    };

    for (const auto& c : cases)
    {
        // The queued change is applied only by applyQueuedChanges; without that call even accepted
        // messages would leave the value at before.
        setReal (c.id, c.before);
        handler.receiveSysex (sysex (c.message), false, {});
        applyQueuedChanges();
        // Prints the failing message in hex next to the parameter.
        EXPECT_FLOAT_EQ (real (c.id), c.after) << c.id << " from " << juce::String::toHexString (c.message.data(), (int) c.message.size());
    }
}

// The channel from setMidiChannel goes out in byte 3 as channel minus one (5 gives 0x04, 16 gives
// 0x0f), and patch-level parameters such as BendRange use 0x30.
TEST_F (SysexFixture, SingleParameterMessagesOutWithChannel)
{
    struct Case { const char* id; float value; int channel; Bytes expected; };
    const Case cases[] = {
        { "Dco1Tune", 0.0f, 1, { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x40, 0xf7 } },
        { "Dco1Tune", 12.0f, 5, { 0xf0, 0x41, 0x36, 0x04, 0x21, 0x20, 0x01, 0x0d, 0x7f, 0xf7 } },
        { "VcaEnvMode", 1.0f, 16, { 0xf0, 0x41, 0x36, 0x0f, 0x21, 0x20, 0x01, 0x3a, 0x7f, 0xf7 } },
        { "BendRange", 7.0f, 2, { 0xf0, 0x41, 0x36, 0x01, 0x21, 0x30, 0x01, 0x00, 0x7f, 0xf7 } },
        { "BankNumber", 0.0f, 1, { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x08, 0x00, 0xf7 } },
        { "VcfCutoff", 0.5f, 1, { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x22, 0x40, 0xf7 } },
        // Patch numbers above 8 and parameters without a number are not sent.
        { "eqOn", 1.0f, 1, {} },
        { "Volume", 0.5f, 1, {} },
    };

    for (const auto& c : cases)
    {
        setReal (c.id, c.value);
        params.setMidiChannel (c.channel);
        // Empty for parameters that are not sent, and the expected bytes are then empty too.
        const auto message = handler.createParameterMessage (c.id);
        EXPECT_EQ (message.has_value() ? bytesOf (*message) : Bytes(), c.expected) << c.id;

        // sendParameterChange reports whether anything was queued; takeOutgoing then moves what
        // waits into the block.
        EXPECT_EQ (handler.sendParameterChange (c.id), ! c.expected.empty());
        juce::MidiBuffer block;
        handler.takeOutgoing (block);
        // ASSERT rather than EXPECT, so begin() is never dereferenced on an empty block.
        ASSERT_EQ (block.getNumEvents(), c.expected.empty() ? 0 : 1) << c.id;
        if (! c.expected.empty())
        {
            EXPECT_EQ (bytesOf ((*block.begin()).getMessage()), c.expected);
        }
    }
}

// Requests faster than blocks coalesce: a parameter waiting goes out once with
// its latest value, a dump waiting stands for the requests after it (the
// parameter messages after it carry what changed since), and what is asked
// for after a block has taken its share goes out in the next block.
TEST_F (SysexFixture, WaitingMessagesCoalesceAndGoOutOnceWithTheLatestValue)
{
    // Drains one block and checks that every waiting message is placed at sample 0.
    const auto take = [&]
    {
        juce::MidiBuffer block;
        handler.takeOutgoing (block);
        std::vector<Bytes> out;
        for (const auto event : block)
        {
            EXPECT_EQ (event.samplePosition, 0);
            out.push_back (bytesOf (event.getMessage()));
        }
        return out;
    };

    // The dump's bytes are taken only in the first round, right before the first sendProgram; the
    // block below must carry exactly these bytes, so the waiting dump is not rebuilt for the 999
    // later requests.
    Bytes firstDump;
    for (int i = 0; i < 1000; ++i)
    {
        // i % 25 - 12 runs over -12 ... 12, and i % 8 runs over 0 ... 7.
        setReal ("Dco1Tune", (float) (i % 25 - 12));
        ASSERT_TRUE (handler.sendParameterChange ("Dco1Tune"));
        setReal ("BendRange", (float) (i % 8));
        ASSERT_TRUE (handler.sendParameterChange ("BendRange"));
        if (i == 0)
            firstDump = bytesOf (handler.createProgramDump());
        handler.sendProgram();
    }
    setReal ("Dco1Tune", 12.0f);
    ASSERT_TRUE (handler.sendParameterChange ("Dco1Tune"));

    const auto first = take();
    // Three messages for 3001 requests: the dump, then Dco1Tune and BendRange once each.
    ASSERT_EQ (first.size(), 3u);
    EXPECT_EQ (first[0], firstDump);
    EXPECT_EQ (first[1], bytesOf (*handler.createParameterMessage ("Dco1Tune")));
    // Byte 8 is the value; 0x7f is Dco1Tune at 12, while the first request carried -12.
    EXPECT_EQ (first[1][8], 0x7f) << "the latest value, not the first";
    EXPECT_EQ (first[2], bytesOf (*handler.createParameterMessage ("BendRange")));
    EXPECT_FALSE (handler.hasOutgoing());
    EXPECT_TRUE (take().empty());

    // Requests made after a take wait for the next block: the dump plus Dco1Tune give two
    // messages.
    handler.sendProgram();
    ASSERT_TRUE (handler.sendParameterChange ("Dco1Tune"));
    EXPECT_EQ (take().size(), 2u);
}

// The engine's listener sends on whichever thread changes a parameter (the
// audio thread for automation and tone dumps, the message thread for the
// editor) while the audio thread takes what waits: no side waits for another,
// a block carries each parameter once, and the latest value always goes out.
TEST_F (SysexFixture, ParametersSentFromTwoThreadsWhileTheAudioThreadTakesThem)
{
    // Goes through setValue rather than setValueNotifyingHost, so only the explicit
    // sendParameterChange calls queue messages.
    const auto setQuietly = [&] (const char* id, float real)
    {
        auto* p = params.getParameter (id);
        p->setValue (p->convertTo0to1 (real));
    };

    std::atomic<bool> stop { false };
    std::atomic<int> repeatedInABlock { 0 }, malformed { 0 };
    // Drains blocks in a loop until stop, checking each block's events as they come.
    std::thread audio ([&]
    {
        while (! stop)
        {
            juce::MidiBuffer block;
            handler.takeOutgoing (block);
            std::vector<int> numbers;
            for (const auto event : block)
            {
                // Only 10-byte single-parameter messages framed by 0xf0 and 0xf7 are expected
                // here.
                if (event.numBytes != 10 || event.data[0] != 0xf0 || event.data[9] != 0xf7)
                    ++malformed;
                // The level byte is part of the key because one number can name a parameter on
                // each level: Dco1Tune is 0x200d, BendRange 0x3000.
                const int key = event.data[5] << 8 | event.data[7];
                if (std::find (numbers.begin(), numbers.end(), key) != numbers.end())
                    ++repeatedInABlock;
                numbers.push_back (key);
            }
        }
    });
    // Dco1Tune is requested both here and on the main thread below, so the same parameter waits
    // from two threads at once.
    std::thread automation ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            setQuietly ("Dco1Tune", (float) (i % 25 - 12));
            handler.sendParameterChange ("Dco1Tune");
            setQuietly ("VcfCutoff", (float) (i % 100) / 100.0f);
            handler.sendParameterChange ("VcfCutoff");
        }
    });
    for (int i = 0; i < 20000; ++i)
    {
        setQuietly ("BendRange", (float) (i % 8));
        handler.sendParameterChange ("BendRange");
        handler.sendParameterChange ("Dco1Tune");
    }
    // automation is joined first, so every send has finished before the audio thread is told to
    // stop.
    automation.join();
    stop = true;
    audio.join();
    EXPECT_EQ (repeatedInABlock.load(), 0);
    EXPECT_EQ (malformed.load(), 0);

    // Empties whatever the last loop left, so the block below holds only the four requests that
    // follow.
    juce::MidiBuffer rest;
    handler.takeOutgoing (rest);
    EXPECT_FALSE (handler.hasOutgoing());

    // Out in the order they began to wait, each with its latest value.
    setQuietly ("VcfCutoff", 0.0f);
    // VcfCutoff is requested twice: it goes out once, in its first place, with its second value
    // 1.0 (byte 0x7f).
    handler.sendParameterChange ("VcfCutoff");
    setQuietly ("BendRange", 7.0f);
    handler.sendParameterChange ("BendRange");
    setQuietly ("Dco1Tune", 0.0f);
    handler.sendParameterChange ("Dco1Tune");
    setQuietly ("VcfCutoff", 1.0f);
    handler.sendParameterChange ("VcfCutoff");
    juce::MidiBuffer last;
    handler.takeOutgoing (last);
    std::vector<Bytes> out;
    for (const auto event : last)
        out.emplace_back (event.data, event.data + event.numBytes);
    // VcfCutoff (0x22) first, then BendRange at patch level (number 0x00), then Dco1Tune at 0.0
    // (byte 0x40).
    EXPECT_EQ (out, (std::vector<Bytes> { { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x22, 0x7f, 0xf7 },
                                          { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01, 0x00, 0x7f, 0xf7 },
                                          { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x40, 0xf7 } }));
}

// Covers every entry of params.sysexToId1. Only the byte has to survive the round trip, not the
// exact float.
TEST_F (SysexFixture, EveryToneParameterSurvivesARoundTrip)
{
    // A fixed seed, so the random values repeat from run to run.
    juce::Random random (7);

    for (juce::HashMap<int, juce::String>::Iterator it (params.sysexToId1); it.next();)
    {
        auto* p = params.getParameter (it.getValue());
        p->setValueNotifyingHost (random.nextFloat());
        const auto sent = bytesOf (handler.createParameterMessage (it.getValue()).value());
        // A single-parameter message: the header, one pair and the end byte.
        ASSERT_EQ (sent.size(), 10u) << it.getValue();

        handler.receiveSysex (sysex (sent), false, {});
        applyQueuedChanges();
        EXPECT_EQ (bytesOf (handler.createParameterMessage (it.getValue()).value()), sent) << it.getValue();
    }
}

TEST_F (SysexFixture, ProgramDump)
{
    params.setProgramName ("Pad");
    params.setMidiChannel (3);
    const auto dump = bytesOf (handler.createProgramDump());

    // The start byte, six header bytes, eleven name pairs (numbers 0 ... 10) and 48 tone pairs,
    // then the end byte: 126 bytes.
    ASSERT_EQ (dump.size(), 1u + 6u + 22u + 2u * 48u + 1u);
    // Channel 3 shows in byte 3 as 0x02.
    EXPECT_EQ (Bytes (dump.begin(), dump.begin() + 7), (Bytes { 0xf0, 0x41, 0x36, 0x02, 0x21, 0x20, 0x01 }));
    // The name goes out in capitals, padded with spaces to ten characters, and number 10 carries
    // 0.
    const Bytes name { 0, 'P', 1, 'A', 2, 'D', 3, ' ', 4, ' ', 5, ' ', 6, ' ', 7, ' ', 8, ' ', 9, ' ', 10, 0 };
    EXPECT_EQ (Bytes (dump.begin() + 7, dump.begin() + 29), name);
    EXPECT_EQ (dump.back(), 0xf7);

    // Every byte between the header and 0xf7 must be a 7-bit data byte.
    for (size_t i = 29; i + 1 < dump.size(); ++i)
        EXPECT_LT (dump[i], 0x80) << i;

    // Received back, the dump's pairs set the same tone.
    const auto tuneBefore = real ("Dco2Tune");
    // Moves Dco2Tune away, so the received dump has to bring it back.
    setReal ("Dco2Tune", tuneBefore + 3.0f);
    handler.receiveSysex (sysex (dump), false, {});
    applyQueuedChanges();
    EXPECT_FLOAT_EQ (real ("Dco2Tune"), tuneBefore);

    // A name of characters outside 7 bits still sends data bytes.
    params.setProgramName (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    // The name set just above uses characters outside 7 bits; every byte other than the frame
    // bytes must still stay below 0x80.
    for (auto b : bytesOf (handler.createProgramDump()))
        if (b != 0xf0 && b != 0xf7)
        {
            EXPECT_LT (b, 0x80);
        }
}

// A 0x35 dump sets the name and the tone. It resets the locks and Volume, keeps sysexEnabled and
// saves nothing.
TEST_F (SysexFixture, ToneDumpSetsNameAndParametersAndKeepsSysexSwitch)
{
    setReal ("sysexEnabled", 1.0f);
    setReal ("midilock", 1.0f);
    setReal ("paramfxlock", 1.0f);
    setReal ("Volume", 0.1f);

    Bytes tone (48, 0);
    // Index 13 - 11 = 2 holds number 13, Dco1Tune; 0x7f reads as 12.
    tone[13 - 11] = 0x7f; // Dco1Tune
    tone[58 - 11] = 0x7f; // VcaEnvMode
    auto dump = toneDump ("HI", tone);
    // Puts raw byte 0x02 in the third name position; the name reads back as "HI2".
    dump[7 + 2] = 0x02; // digit 2

    // No applyQueuedChanges here: the expectations below hold straight after receiveSysex.
    handler.receiveSysex (sysex (dump), false, {});

    EXPECT_EQ (params.getProgramName(), "HI2");
    EXPECT_FLOAT_EQ (real ("Dco1Tune"), 12.0f);
    EXPECT_FLOAT_EQ (real ("VcaEnvMode"), 1.0f);
    EXPECT_FLOAT_EQ (real ("midilock"), 0.0f);
    EXPECT_FLOAT_EQ (real ("paramfxlock"), 0.0f);
    EXPECT_FLOAT_EQ (real ("Volume"), params.getParameter ("Volume")->convertFrom0to1 (params.getParameter ("Volume")->getDefaultValue()));
    EXPECT_FLOAT_EQ (real ("sysexEnabled"), 1.0f);
    EXPECT_TRUE (recorder.saved.isEmpty());

    // A tone dump at patch level is ignored.
    dump[5] = 0x30;
    // After byte 5 was changed to 0x30 just above, the dump is at patch level; Dco1Tune keeps the
    // 1 set here.
    setReal ("Dco1Tune", 1.0f);
    handler.receiveSysex (sysex (dump), false, {});
    EXPECT_FLOAT_EQ (real ("Dco1Tune"), 1.0f);
}

TEST_F (SysexFixture, DumpDataIsReadOnlyAsFarAsItGoes)
{
    // Longer than 256 bytes: a byte-wide counter would never reach the end.
    auto dump = toneDump ("LONG");
    // Drops the end byte and appends 400 bytes of 0x11, giving 467 bytes; the name before them
    // must still be read.
    dump.pop_back();
    dump.resize (dump.size() + 400, 0x11);
    dump.push_back (0xf7);
    handler.receiveSysex (sysex (dump), false, {});
    EXPECT_EQ (params.getProgramName(), "LONG");

    // The long-header dump with nothing after its header, and one cut short.
    params.setProgramName ("kept");
    // A 0x37 dump that stops after its header, then one with two bytes and the name AB; neither
    // may be read past its end.
    handler.receiveSysex (sysex ({ 0xf0, 0x41, 0x37, 0x00, 0x21, 0x20, 0x01, 0xf7 }), false, {});
    handler.receiveSysex (sysex ({ 0xf0, 0x41, 0x37, 0x00, 0x21, 0x20, 0x01, 0x00, 0x00, 'A', 'B', 0xf7 }), false, {});
    EXPECT_EQ (params.getProgramName(), "AB");
}

TEST_F (SysexFixture, FileWithSeveralDumpsBecomesPresetFiles)
{
    Bytes file;
    for (auto* name : { "Alpha", "", "Beta", "" })
    {
        auto dump = toneDump (name);
        if (juce::String (name).isEmpty())
            std::fill (dump.begin() + 7, dump.begin() + 17, (juce::uint8) ' ');
        file.insert (file.end(), dump.begin(), dump.end());
    }

    // Four dumps back to back in one buffer, saved into a folder named after the bank under the
    // preset folder.
    handler.readSysex (file.data(), file.size(), "My Bank");

    const auto folder = presetFolder.getChildFile ("My Bank");
    auto names = juce::StringArray();
    for (auto& f : presetFilesIn (folder))
        names.add (f.getFileName());
    // Unnamed tones get numbered names from 000 in turn; the list is sorted, not in import order.
    EXPECT_EQ (names, juce::StringArray ({ "Alpha.kivq5r", "Beta.kivq5r", "Preset 000.kivq5r", "Preset 001.kivq5r" }));

    // Importing into the same folder again replaces nothing: taken names get
    // the first free numbered one; unnamed tones go on counting.
    folder.getChildFile ("Alpha.kivq5r").replaceWithText ("the user's own");
    handler.readSysex (file.data(), file.size(), "My Bank");
    names.clear();
    for (auto& f : presetFilesIn (folder))
        names.add (f.getFileName());
    // Named tones now get "(2)"; unnamed ones continue from 002.
    EXPECT_EQ (names, juce::StringArray ({ "Alpha (2).kivq5r", "Alpha.kivq5r", "Beta (2).kivq5r", "Beta.kivq5r", "Preset 000.kivq5r",
                                           "Preset 001.kivq5r", "Preset 002.kivq5r", "Preset 003.kivq5r" }));
    EXPECT_EQ (folder.getChildFile ("Alpha.kivq5r").loadFileAsString(), "the user's own");
    EXPECT_EQ (folder.getChildFile ("Alpha (2).kivq5r").loadFileAsString(), "Alpha");
    // Only named tones that had to be renamed are listed, not the numbered ones.
    EXPECT_EQ (handler.renamedImportFiles, juce::StringArray ({ "Alpha (2).kivq5r", "Beta (2).kivq5r" }));
}

TEST_F (SysexFixture, ImportWithoutNameGoesToDatedFolder)
{
    auto dump = toneDump ("Dated");
    // An empty import name puts the file in a folder named for today's date plus " sysex import".
    handler.readSysex (dump.data(), dump.size(), {});

    ASSERT_EQ (recorder.saved.size(), 1);
    const juce::File saved (recorder.saved[0]);
    EXPECT_EQ (saved.getParentDirectory().getFileName(),
               juce::Time::getCurrentTime().formatted ("%Y-%m-%d") + " sysex import");
    EXPECT_EQ (saved.getParentDirectory().getParentDirectory(), presetFolder);
}

TEST_F (SysexFixture, CraftedNamesStayInsideTheImportFolder)
{
    const auto outside = presetFolder.getParentDirectory().getChildFile ("escaped.kivq5r");
    const auto topDefault = presetFolder.getChildFile ("default.kivq5r");

    struct Case { const char* toneName; const char* importName; };
    // Each pair tries to leave the preset folder through the tone name, the import name or both.
    const Case cases[] = {
        { "../default", "crafted" },
        { "../../esca", "crafted" },
        { "default", ".." },
        { "a\\b/c\x01", "../../.." },
        { "..", "/tmp" },
        { "~", "~" },
        { "~root", "~root/x" },
        { ". . .", "  " },
        { "/", "\\" },
    };

    for (const auto& c : cases)
    {
        recorder.saved.clear();
        auto dump = toneDump (c.toneName);
        handler.readSysex (dump.data(), dump.size(), c.importName);

        ASSERT_EQ (recorder.saved.size(), 1) << c.toneName;
        const juce::File saved (recorder.saved[0]);
        // Every file must land in a subfolder of the preset folder, never in it directly.
        EXPECT_TRUE (saved.isAChildOf (presetFolder)) << saved.getFullPathName();
        EXPECT_NE (saved.getParentDirectory(), presetFolder) << saved.getFullPathName();
        EXPECT_FALSE (saved.getFileName().equalsIgnoreCase ("default.kivq5r")) << saved.getFullPathName();
        EXPECT_FALSE (saved.getFileName().startsWith (".")) << saved.getFullPathName();
        EXPECT_FALSE (saved.getFileName().containsAnyOf ("\\\x01")) << saved.getFullPathName();
        // Removes the folder so the next case starts from nothing.
        saved.getParentDirectory().deleteRecursively();
    }

    // Nothing may have been written outside, over the top-level default preset or in /tmp.
    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (topDefault.exists());
    EXPECT_FALSE (juce::File ("/tmp/default.kivq5r").exists());

    // A bank name far longer than a file name may be still lands in a folder of its own.
    recorder.saved.clear();
    auto dump = toneDump ("Long");
    // 400 two-byte characters, i.e. 800 bytes of UTF-8.
    handler.readSysex (dump.data(), dump.size(), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 400));
    ASSERT_EQ (recorder.saved.size(), 1);
    const juce::File saved (recorder.saved[0]);
    EXPECT_TRUE (saved.existsAsFile()) << saved.getFullPathName();
    EXPECT_EQ (saved.getParentDirectory().getParentDirectory(), presetFolder);
}

TEST_F (SysexFixture, DumpFromAudioThreadIsAppliedOnceAndSavedFromWhatItProduced)
{
    params.presetData.author = "someone";
    auto first = toneDump ("First", Bytes (48, 0));
    auto second = toneDump ("Second", Bytes (48, 0));
    // Seven header bytes, eleven name and unused bytes, then index 2: the second tone's Dco1Tune.
    second[7 + 11 + (13 - 11)] = 0x7f; // second tone: Dco1Tune up

    // What each file is written from: the tone's name and its Dco1Tune.
    int dco1Tune = -1;
    // tone.values is indexed by parameter position, so the position of Dco1Tune is looked up
    // first.
    for (int i = 0; i < core.getParameters().size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (core.getParameters()[i]); ranged->getParameterID() == "Dco1Tune")
            dco1Tune = i;
    ASSERT_GE (dco1Tune, 0);
    juce::StringArray written;
    // Replaces the file writer, recording the file name, the tone's name and its own Dco1Tune
    // value for each save.
    handler.saveAppliedTone = [&] (const juce::String& path, const SysexHandler::AppliedTone& tone)
    {
        written.add (juce::File (path).getFileName() + " " + tone.name + " " + juce::String (tone.values[(size_t) dco1Tune]));
        recorder.saved.add (path);
        return juce::File (path).replaceWithText ("x");
    };

    // Counts value changes on every parameter, to prove applyReceivedDumps moves none.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        std::atomic<int> changes { 0 };
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
    } counter;
    for (auto* parameter : core.getParameters())
        parameter->addListener (&counter);

    std::thread audio ([&]
    {
        handler.receiveSysex (sysex (first), true, {});
        handler.receiveSysex (sysex (second), true, {});
    });
    audio.join();

    // The tones sound at once; the name, the record and the disk are the message thread's.
    EXPECT_FLOAT_EQ (real ("Dco1Tune"), 12.0f);
    EXPECT_EQ (params.presetData.author, "someone");
    EXPECT_TRUE (recorder.saved.isEmpty());
    const int changesOfTheDumps = counter.changes.load();
    EXPECT_GT (changesOfTheDumps, 0);

    // The message thread's share: name, record and files.
    handler.applyReceivedDumps();

    // Each file from its own tone; no parameter moved again to write them.
    EXPECT_EQ (params.getProgramName(), "Second");
    // First is written with -12 (byte 0) and Second with 12, each from its own tone, though only
    // 12 is live.
    EXPECT_EQ (written, juce::StringArray ({ "First.kivq5r First -12", "Second.kivq5r Second 12" }));
    EXPECT_EQ (counter.changes.load(), changesOfTheDumps);
    // The record's author is cleared once the dumps are applied.
    EXPECT_TRUE (params.presetData.author.isEmpty());
    EXPECT_FLOAT_EQ (real ("Dco1Tune"), 12.0f);

    for (auto* parameter : core.getParameters())
        parameter->removeListener (&counter);
}

// A burst of dumps from MIDI larger than the nodes made ahead: the list on
// the audio thread never grows; what did not fit is applied, not saved, and told.
TEST_F (SysexFixture, DumpsFromMidiBeyondTheQueueAreToldNotQueued)
{
    handler.saveAppliedTone = [&] (const juce::String& path, const SysexHandler::AppliedTone&)
    {
        recorder.saved.add (path);
        return juce::File (path).replaceWithText ("x");
    };
    const auto dump = toneDump ("Flood", Bytes (48, 0));
    std::thread audio ([&]
    {
        // 40 dumps in one burst from the thread; only 16 are saved below.
        for (int i = 0; i < 40; ++i)
            handler.receiveSysexFromMidi (dump.data(), (int) dump.size(), true);
    });
    audio.join();
    handler.applyReceivedDumps();
    EXPECT_EQ (recorder.saved.size(), 16);

    bool told = false;
    // Drains every waiting problem, looking for the one that says tones were not saved.
    for (auto problem = core.getProperties().takeProblem(); problem.isNotEmpty(); problem = core.getProperties().takeProblem())
        told = told || problem.contains ("not saved");
    EXPECT_TRUE (told);
}

// A tone dump in a block's MIDI with the import to preset files on, as the
// format wrappers drive the processor: one application (one burst of changes
// the host sees, one echo of each), then one file written off the audio thread
// from that application, with nothing applied again.
TEST (ToneDumpFromMidi, AppliedOnceEchoedOnceSavedOnce)
{
    // A separate home for this test, without the factory bank.
    ScopedHome home;
    home.keepFactoryBankOut();
    KivCore core;
    core.prepareToPlay (48000.0, 128);
    auto& params = core.getParams();
    params.getParameter ("sysexEnabled")->setValueNotifyingHost (1.0f);
    params.getParameter ("Volume")->setValueNotifyingHost (0.1f);
    // Turns on the import of received tone dumps into preset files.
    KivCoreInternals::importSysexToPresetFiles (core) = true;

    // Counts parameter changes as the host sees them.
    struct HostSide : juce::AudioProcessorListener
    {
        std::atomic<int> changes { 0 };
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    core.addListener (&host);

    Bytes tone (48, 0);
    tone[13 - 11] = 0x7f; // Dco1Tune
    const auto dump = SysexFixture::toneDump ("ONCE", tone);
    // Dco1Tune at 12 (0x7f), channel 1: the echo the dump must produce once.
    const Bytes tuneEcho { 0xf0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x0d, 0x7f, 0xf7 };

    int echoes = 0;
    // Runs one 128-sample block, with the optional message at sample 5, and counts echoes in the
    // MIDI left in the buffer after processBlock.
    const auto block = [&] (const Bytes* in)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        if (in != nullptr)
            midi.addEvent (in->data(), (int) in->size(), 5);
        core.processBlock (buffer, midi);
        for (const auto event : midi)
            if (Bytes (event.data, event.data + event.numBytes) == tuneEcho)
                ++echoes;
    };

    // The block runs on a thread of its own, in the place of the audio thread.
    std::thread audio ([&] { block (&dump); });
    audio.join();
    const int changesOfTheDump = host.changes.load();
    EXPECT_GT (changesOfTheDump, 0);
    EXPECT_EQ (echoes, 1);

    // The message thread's share, then more blocks: nothing moves again.
    core.getSysexHandler().applyReceivedDumps();
    KivCoreInternals::midiProcessorBase (core).timerCallback();
    // Two more blocks must bring neither new changes nor echoes.
    std::thread later ([&] { block (nullptr); block (nullptr); });
    later.join();
    EXPECT_EQ (host.changes.load(), changesOfTheDump);
    EXPECT_EQ (echoes, 1);
    EXPECT_FLOAT_EQ (params.getValue ("Dco1Tune"), 12.0f);

    // Searched recursively, since the import folder lies below the fallback preset folder.
    const auto files = home.fallbackPresetFolder().findChildFiles (juce::File::findFiles, true, "*.kivq5r");
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "ONCE.kivq5r");
    auto saved = juce::parseXML (files[0]);
    ASSERT_NE (saved, nullptr);
    auto* program = saved->getChildByName ("programs")->getChildByName ("program");
    ASSERT_NE (program, nullptr);
    EXPECT_EQ (program->getDoubleAttribute ("Dco1Tune"), 12.0);
    // The file holds 0.5, not the 0.1 set before the dump, so it was written from the dump's
    // application.
    EXPECT_EQ (program->getDoubleAttribute ("Volume"), 0.5);

    // Removed before core is destroyed, while host is still alive.
    core.removeListener (&host);
}
