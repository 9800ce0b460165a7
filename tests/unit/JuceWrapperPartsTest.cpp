// The parts the patched JUCE wrappers call (source/platform/jucewrapper), with
// the SDK types around them as the wrappers see them. The wrappers are JUCE's
// sources and compile without warnings; here our parts compile with ours.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

#include <cstdint>
namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffectx.h"
}

#include "platform/jucewrapper/DeferredCall.h"
#include "platform/jucewrapper/HostStateApply.h"
#include "platform/jucewrapper/MessageThreadWaitBound.h"
#include "platform/jucewrapper/Vst2BlockPieces.h"
#include "platform/jucewrapper/Vst2HostMidi.h"
#include "platform/jucewrapper/Vst3BlockPieces.h"
#include "platform/jucewrapper/Vst3HostMidi.h"
#include "platform/jucewrapper/Vst3StateBounds.h"
#include "platform/jucewrapper/WrapperMidiRoom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    using Times = std::vector<int>;

    Times timesOf (const juce::MidiBuffer& midi)
    {
        Times times;
        for (const auto m : midi)
            times.push_back (m.samplePosition);
        return times;
    }

    juce::MidiBuffer notesAt (const Times& times)
    {
        juce::MidiBuffer midi;
        for (const auto t : times)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), t);
        return midi;
    }
}

// Pieces of 10 over a block of 25: each piece sees its span's events from its
// own start (the last one everything left), and what a piece sends out goes
// back at its time in the block.
TEST (JuceWrapperParts, MidiPiecesHandEachPieceItsSpanAndPutTheOutputBackInPlace)
{
    MidiPieces pieces;
    pieces.prepare (4096);
    auto midi = notesAt ({ 0, 9, 10, 19, 24, 31 });

    std::vector<std::pair<int, Times>> seen;
    pieces.render (midi, 25, 10, true, [&] (int start, int length)
    {
        seen.push_back ({ length, timesOf (midi) });
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), start == 0 ? 3 : 1);
    });

    const std::vector<std::pair<int, Times>> expected { { 10, { 0, 9 } }, { 10, { 0, 9 } }, { 5, { 4, 11 } } };
    EXPECT_EQ (seen, expected);
    EXPECT_EQ (timesOf (midi), (Times { 3, 11, 21 }));
}

// A VST3 block longer than announced: pieces of the announced length, with the
// host's channels moved on to each piece's start and the play head with them;
// more buses than the parts hold are silenced, a negative length renders nothing.
TEST (JuceWrapperParts, Vst3BlockPiecesMoveBusesAndPlayHeadOnWithEachPiece)
{
    Vst3BlockPieces pieces;
    pieces.prepare (10, 4096);

    std::array<float, 25> left {}, right {};
    std::array<float*, 2> channels { left.data(), right.data() };
    Steinberg::Vst::AudioBusBuffers bus {};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels.data();
    Steinberg::Vst::ProcessData data {};
    data.numSamples = 25;
    data.numOutputs = 1;
    data.outputs = &bus;
    Steinberg::Vst::ProcessContext context {};
    context.sampleRate = 48000.0;
    juce::MidiBuffer midi;

    struct Piece
    {
        int length;
        std::ptrdiff_t leftAt, rightAt;
        Steinberg::int64 playHead;
        bool operator== (const Piece&) const = default;
    };
    std::vector<Piece> seen;
    const auto render = [&] (Steinberg::Vst::ProcessData& piece)
    {
        auto** out = piece.outputs[0].channelBuffers32;
        seen.push_back ({ piece.numSamples, out[0] - left.data(), out[1] - right.data(), context.projectTimeSamples });
    };

    pieces.process<float> (data, midi, context, render);
    EXPECT_EQ (seen, (std::vector<Piece> { { 10, 0, 0, 0 }, { 10, 10, 10, 10 }, { 5, 20, 20, 20 } }));
    EXPECT_EQ (context.projectTimeSamples, 25);

    seen.clear();
    data.numSamples = -1;
    pieces.process<float> (data, midi, context, render);
    EXPECT_TRUE (seen.empty());

    std::array<Steinberg::Vst::AudioBusBuffers, 17> buses {};
    buses.fill (bus);
    left.fill (1.0f);
    data.numSamples = 25;
    data.numOutputs = (Steinberg::int32) buses.size();
    data.outputs = buses.data();
    pieces.process<float> (data, midi, context, render);
    EXPECT_TRUE (seen.empty());
    EXPECT_EQ (left, (std::array<float, 25> {}));
}

// Host events come in at their times; a SysEx too large for the frame (JUCE's
// own hosting sends a lone F0 with 0xffffffff bytes) is dropped, not copied.
TEST (JuceWrapperParts, HostEventsAppendAtTheirTimesAndAnOversizedSysexIsDropped)
{
    struct Events final : public Steinberg::Vst::IEventList
    {
        std::vector<Steinberg::Vst::Event> events;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::int32 PLUGIN_API getEventCount() override { return (Steinberg::int32) events.size(); }
        Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
        {
            e = events[(size_t) index];
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& e) override { events.push_back (e); return Steinberg::kResultOk; }
    };

    const juce::uint8 sysexBody[] = { 0x41, 0x10, 0x42 };
    Events in;
    Steinberg::Vst::Event note {};
    note.type = Steinberg::Vst::Event::kNoteOnEvent;
    note.noteOn.pitch = 60;
    note.noteOn.velocity = 0.5f;
    note.sampleOffset = 2;
    Steinberg::Vst::Event sysex {};
    sysex.type = Steinberg::Vst::Event::kDataEvent;
    sysex.data.type = Steinberg::Vst::DataEvent::kMidiSysEx;
    sysex.data.bytes = sysexBody;
    sysex.data.size = sizeof (sysexBody);
    sysex.sampleOffset = 5;
    auto oversized = sysex;
    oversized.data.size = 0xffffffff;
    oversized.sampleOffset = 6;
    in.events = { note, sysex, oversized };

    Vst3HostMidi vst3;
    vst3.prepare();
    juce::MidiBuffer block;
    vst3.appendHostEvents (block, in);
    ASSERT_EQ (timesOf (block), (Times { 2, 5 }));
    const auto sysexIn = *std::next (block.begin());
    EXPECT_EQ (std::vector<juce::uint8> (sysexIn.data, sysexIn.data + sysexIn.numBytes),
               (std::vector<juce::uint8> { 0xf0, 0x41, 0x10, 0x42, 0xf7 }));

    Events out;
    vst3.sendHostEvents (out, block);
    ASSERT_EQ (out.events.size(), 2u);
    EXPECT_EQ (out.events[1].type, Steinberg::Vst::Event::kDataEvent);
    EXPECT_EQ (out.events[1].data.size, sizeof (sysexBody));
    EXPECT_EQ (out.events[1].sampleOffset, 5);

    // The same through the VST2 list, handed over in two calls.
    Vst2::VstMidiEvent midiEvent {};
    midiEvent.type = Vst2::kVstMidiType;
    midiEvent.deltaFrames = 2;
    midiEvent.midiData[0] = 0x90;
    midiEvent.midiData[1] = 60;
    midiEvent.midiData[2] = 64;
    Vst2::VstMidiSysexEvent sysexEvent {};
    sysexEvent.type = Vst2::kVstSysExType;
    sysexEvent.deltaFrames = 5;
    const char sysexBytes[] = { (char) 0xf0, 0x41, 0x10, 0x42, (char) 0xf7 };
    sysexEvent.dumpBytes = sizeof (sysexBytes);
    sysexEvent.sysexDump = const_cast<char*> (sysexBytes);
    // A list of one event, as a host lays it out (the SDK's list ends in an open array).
    struct OneEventList
    {
        alignas (Vst2::VstEvents) unsigned char storage[sizeof (Vst2::VstEvents) + sizeof (Vst2::VstEvent*)] {};

        explicit OneEventList (void* event)
        {
            auto* list = reinterpret_cast<Vst2::VstEvents*> (storage);
            list->numEvents = 1;
            list->events[0] = static_cast<Vst2::VstEvent*> (event);
        }
        const Vst2::VstEvents* get() const { return reinterpret_cast<const Vst2::VstEvents*> (storage); }
    };
    const OneEventList first { &midiEvent }, second { &sysexEvent };

    juce::MidiBuffer vst2Block;
    MidiEventAppender appender { vst2Block };
    Vst2HostMidi::append (appender, first.get());
    Vst2HostMidi::append (appender, second.get());
    Vst2HostMidi::append (appender, nullptr);
    EXPECT_EQ (vst2Block.data, block.data);
}

// A VST2 block longer than announced, in pieces; too many channels are silenced.
TEST (JuceWrapperParts, Vst2BlockPiecesMoveChannelsOnWithEachPiece)
{
    Vst2BlockPieces pieces;
    pieces.prepare (4096);
    std::array<float, 25> left {}, right {};
    std::array<float*, 2> outputs { left.data(), right.data() };
    juce::MidiBuffer midi;

    std::vector<std::array<std::ptrdiff_t, 3>> seen;
    const auto render = [&] (float**, float** out, int length, int start)
    {
        seen.push_back ({ length, start, out[1] - right.data() });
    };
    pieces.process (static_cast<float**> (nullptr), outputs.data(), 25, 10, 0, 2, midi, render);
    EXPECT_EQ (seen, (std::vector<std::array<std::ptrdiff_t, 3>> { { 10, 0, 0 }, { 10, 10, 10 }, { 5, 20, 20 } }));

    seen.clear();
    std::array<float*, 65> many {};
    many.fill (left.data());
    left.fill (1.0f);
    pieces.process (static_cast<float**> (nullptr), many.data(), 25, 10, 0, (int) many.size(), midi, render);
    EXPECT_TRUE (seen.empty());
    EXPECT_EQ (left, (std::array<float, 25> {}));
}

// Sizes read from a state the host hands back: each must keep the reader
// inside the block, whatever the block says (all fields big-endian).
TEST (JuceWrapperParts, StateBoundsKeepEveryReadInsideTheBlock)
{
    const auto bigEndian = [] (std::vector<char>& block, size_t at, juce::uint32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            block[at + i] = (char) (value >> (24 - 8 * i));
    };

    // A "VstW" header whose length runs past the block, or is shorter than itself.
    std::vector<char> vstW (40);
    bigEndian (vstW, 4, 24);
    EXPECT_EQ (Vst3StateBounds::vstWHeaderLength (vstW.data(), 40), 32);
    bigEndian (vstW, 4, 0xfffffff0u);
    EXPECT_FALSE (Vst3StateBounds::vstWHeaderLength (vstW.data(), 40));
    bigEndian (vstW, 4, 2);
    EXPECT_FALSE (Vst3StateBounds::vstWHeaderLength (vstW.data(), 40));
    EXPECT_FALSE (Vst3StateBounds::vstWHeaderLength (vstW.data(), 11));

    // A "CcnK" bank: its chunk counts only as far as the block goes.
    constexpr int chunkAt = 160;
    std::vector<char> bank (chunkAt + 20);
    std::memcpy (bank.data(), "CcnK", 4);
    bigEndian (bank, chunkAt - 4, 12);
    EXPECT_EQ (Vst3StateBounds::ccnKChunkSize (bank.data(), (int) bank.size(), chunkAt), 12);
    bigEndian (bank, chunkAt - 4, 0x7fffffffu);
    EXPECT_EQ (Vst3StateBounds::ccnKChunkSize (bank.data(), (int) bank.size(), chunkAt), 20);
    bigEndian (bank, chunkAt - 4, 0);
    EXPECT_FALSE (Vst3StateBounds::ccnKChunkSize (bank.data(), (int) bank.size(), chunkAt));
    EXPECT_FALSE (Vst3StateBounds::ccnKChunkSize (bank.data(), chunkAt - 1, chunkAt));
    std::memcpy (bank.data(), "FxCk", 4);
    EXPECT_FALSE (Vst3StateBounds::ccnKChunkSize (bank.data(), (int) bank.size(), chunkAt));

    // A .vstpreset file's chunk list and chunks, including sizes whose sum overflows.
    EXPECT_TRUE (Vst3StateBounds::presetListFits (40, 48));
    EXPECT_FALSE (Vst3StateBounds::presetListFits (41, 48));
    EXPECT_FALSE (Vst3StateBounds::presetListFits (-1, 48));
    EXPECT_TRUE (Vst3StateBounds::presetChunkFits (48, 52, 100));
    EXPECT_FALSE (Vst3StateBounds::presetChunkFits (48, 53, 100));
    EXPECT_FALSE (Vst3StateBounds::presetChunkFits (std::numeric_limits<juce::int64>::max(), 2, 100));
    EXPECT_FALSE (Vst3StateBounds::presetChunkFits (2, std::numeric_limits<juce::int64>::max(), 100));
    EXPECT_FALSE (Vst3StateBounds::presetChunkFits (-4, 8, 100));

    // JUCE's private data: its size field, the zero word and the identifier must all fit.
    EXPECT_TRUE (Vst3StateBounds::privateDataFits (100, 100 - 16 - 15, 15));
    EXPECT_FALSE (Vst3StateBounds::privateDataFits (100, 100 - 16 - 15 + 1, 15));
    EXPECT_FALSE (Vst3StateBounds::privateDataFits (20, 0, 15));
    EXPECT_FALSE (Vst3StateBounds::privateDataFits (100, std::numeric_limits<juce::uint64>::max(), 15));
}
