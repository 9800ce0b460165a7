// The appender builds the same buffer, byte for byte, as MidiBuffer::addEvent
// would from the same events, in order or not.

#include "platform/midi/MidiEventAppender.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    juce::Array<juce::uint8> bytesOf (const juce::MidiBuffer& b) { return b.data; }
}

TEST (MidiEventAppender, SameBytesAsAddEventInOrderOrNot)
{
    const juce::uint8 sysex[] = { 0xf0, 0x41, 0x10, 0x20, 0xf7, 0x99 };
    const juce::uint8 meta[] = { 0xff, 0x51, 0x03, 1, 2, 3 };
    const juce::uint8 noStatus[] = { 0x40, 0x40 };

    for (int shuffled : { 0, 1 })
    {
        std::mt19937 random (7u + (unsigned) shuffled);
        std::vector<int> times;
        for (int i = 0; i < 400; ++i)
            times.push_back (i / 3);
        if (shuffled == 1)
            for (size_t i = 0; i < times.size(); i += 7) // some late, some early
                std::swap (times[i], times[(i * 13) % times.size()]);

        juce::MidiBuffer expected, appended;
        appended.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0); // appends after what is there
        expected.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
        MidiEventAppender appender { appended };

        for (size_t i = 0; i < times.size(); ++i)
        {
            const int t = times[i];
            switch (random() % 5)
            {
                case 0: expected.addEvent (sysex, (int) sizeof (sysex), t); appender.add (sysex, (int) sizeof (sysex), t); break;
                case 1: expected.addEvent (meta, (int) sizeof (meta), t); appender.add (meta, (int) sizeof (meta), t); break;
                case 2: expected.addEvent (noStatus, 2, t); appender.add (noStatus, 2, t); break;
                default:
                {
                    const auto m = juce::MidiMessage::noteOn (1 + (int) (i % 16), (int) (i % 128), (juce::uint8) (1 + i % 127));
                    expected.addEvent (m, t);
                    appender.add (m, t);
                    // A 4-byte VST2 event carries a three-byte message.
                    const juce::uint8 four[] = { 0xb0, 7, 100, 0 };
                    expected.addEvent (four, 4, t);
                    appender.add (four, 4, t);
                }
            }
        }
        EXPECT_EQ (bytesOf (appended), bytesOf (expected)) << (shuffled ? "shuffled" : "in order");
    }
}

// One appender kept with its buffer across blocks, as the VST2 wrapper keeps
// it (a host may hand a block's events over in many calls): what others do to
// the buffer in between, clearing it or adding earlier or later events, is
// taken into account.
TEST (MidiEventAppender, LongLivedAppenderFollowsChangesMadeByOthers)
{
    juce::MidiBuffer expected, appended;
    MidiEventAppender appender { appended };
    const auto both = [&] (const juce::MidiMessage& m, int t)
    {
        expected.addEvent (m, t);
        appender.add (m, t);
    };

    for (int block = 0; block < 3; ++block)
    {
        expected.clear();
        appended.clear();
        for (int call = 0; call < 4; ++call)
            for (int i = 0; i < 5; ++i)
                both (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 90), 10 * call + i);

        // Others add a late and an early event between calls.
        for (auto* b : { &expected, &appended })
        {
            b->addEvent (juce::MidiMessage::noteOff (2, 50), 100);
            b->addEvent (juce::MidiMessage::noteOff (2, 51), 3);
        }
        both (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 90), 50);
        both (juce::MidiMessage::noteOn (3, 61, (juce::uint8) 90), 120);
        EXPECT_EQ (bytesOf (appended), bytesOf (expected)) << "block " << block;
    }
}

// Given a limit, the buffer holds what MidiBuffer::addEvent would have kept of
// the events that fit, in order or not, and never grows past the limit: an
// event that does not fit is dropped, and a smaller one after it still goes in.
TEST (MidiEventAppender, LimitDropsWhatDoesNotFit)
{
    constexpr int limit = 100; // eleven three-byte events of nine bytes each
    const juce::uint8 sysex[] = { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xf7 };

    juce::MidiBuffer expected, appended;
    appended.ensureSize (limit);
    const auto* storage = appended.data.begin();
    MidiEventAppender appender { appended, limit };

    for (int i = 0; i < 10; ++i)
    {
        const auto m = juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 90);
        EXPECT_TRUE (appender.add (m, i == 4 ? 0 : 10 * i)) << i; // one early
        expected.addEvent (m, i == 4 ? 0 : 10 * i);
    }
    EXPECT_FALSE (appender.add (sysex, (int) sizeof (sysex), 200)); // 17 bytes, 10 left
    EXPECT_TRUE (appender.add (juce::MidiMessage::noteOff (1, 40), 300));
    expected.addEvent (juce::MidiMessage::noteOff (1, 40), 300);
    EXPECT_FALSE (appender.add (juce::MidiMessage::noteOff (1, 41), 0)); // early, full

    EXPECT_EQ (bytesOf (appended), bytesOf (expected));
    EXPECT_LE (appended.data.size(), limit);
    EXPECT_EQ (appended.data.begin(), storage) << "the buffer grew";
}

// With room kept for what ends a sound, a flood fills the rest of the limit
// and then only ends go on: every note's end on every channel, the pedal let
// go, all sound and all notes off, each once (a second end of the same note
// changes nothing and is dropped); a note-on or another controller is not.
// The buffer never passes the limit; cleared, it takes a flood again.
TEST (MidiEventAppender, RoomKeptForWhatEndsASound)
{
    constexpr int rest = 900, limit = rest + MidiEventAppender::soundEndRoomBytes;
    juce::MidiBuffer appended;
    appended.ensureSize (limit);
    const auto* storage = appended.data.begin();
    MidiEventAppender appender { appended, limit, MidiEventAppender::soundEndRoomBytes };

    for (int block = 0; block < 2; ++block)
    {
        appended.clear();
        int flood = 0;
        while (appender.add (juce::MidiMessage::controllerEvent (1, 2, flood % 128), flood))
            ++flood;
        EXPECT_EQ (flood, rest / 9) << "block " << block;
        EXPECT_FALSE (appender.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 500));
        EXPECT_FALSE (appender.add (juce::MidiMessage::controllerEvent (1, 64, 127), 500));

        int ends = 0;
        for (int channel = 1; channel <= 16; ++channel)
        {
            for (int note = 0; note < 128; ++note)
            {
                const auto off = note % 2 == 0 ? juce::MidiMessage::noteOff (channel, note) : juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0);
                ends += appender.add (off, 500) ? 1 : 0;
                EXPECT_FALSE (appender.add (juce::MidiMessage::noteOff (channel, note), 501)) << "a second end of the note";
            }
            for (const int controller : { 64, 120, 123 })
                ends += appender.add (juce::MidiMessage::controllerEvent (channel, controller, 0), 502) ? 1 : 0;
        }
        EXPECT_EQ (ends, 16 * (128 + 3));
        EXPECT_LE (appended.data.size(), limit);
        EXPECT_EQ (appended.data.begin(), storage) << "the buffer grew";

        int offs = 0;
        for (const auto event : appended)
            offs += event.getMessage().isNoteOff() ? 1 : 0;
        EXPECT_EQ (offs, 16 * 128);
    }
}
