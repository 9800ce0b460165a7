#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>
#include <limits>

/** Fills a juce::MidiBuffer from events that arrive in time order at a constant
    cost per event. MidiBuffer::addEvent looks for each event's place from the
    buffer's start, so a block of N events in order costs N^2; here an event
    that is not earlier than the last one is appended at the end. An earlier
    one (a host breaking the order) still goes to its sorted place through
    addEvent, so the buffer stays sorted whatever arrives. The bytes are those
    MidiBuffer::addEvent would keep. Real-time safe once the buffer has room.
    It may live as long as the buffer: it looks for the last event again only
    when the buffer was changed by others since its own last add (cleared
    costs nothing), so a host that hands over a block's events in many calls
    still pays once per event. Given a limit, it never takes the buffer past
    that many bytes: an event that does not fit is dropped, so that a buffer
    made with that room never grows on the audio thread. Of the limit, the
    last `soundEndBytes` may be kept for what ends a sound (note-offs, the hold
    pedal let go, all notes or all sound off), so that a flood cannot leave a
    note sounding for ever: once the rest is full, only those go on, each
    note's or controller's at most once, which that room always holds. */
class MidiEventAppender
{
public:
    /** Appends after whatever `buffer` already holds. */
    explicit MidiEventAppender (juce::MidiBuffer& target, int limitBytes = std::numeric_limits<int>::max(),
                                int soundEndBytes = 0)
        : buffer (target), limit (limitBytes), ordinaryLimit (limitBytes - juce::jlimit (0, juce::jmax (0, limitBytes), soundEndBytes))
    {
        findLastTime();
    }

    /** The room that holds one of each sound end on each channel. */
    static constexpr int soundEndRoomBytes = 16 * (128 + 3) * (6 + 3);

    bool add (const juce::MidiMessage& message, int samplePosition)
    {
        return add (message.getRawData(), message.getRawDataSize(), samplePosition);
    }

    /** Takes at most `maxBytes`, as MidiBuffer::addEvent does. */
    bool add (const void* data, int maxBytes, int samplePosition)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const int numBytes = eventLength (bytes, maxBytes);
        if (numBytes <= 0)
            return true;
        if (numBytes > std::numeric_limits<juce::uint16>::max())
            return false;

        auto& raw = buffer.data;
        if (! hasRoom (bytes, numBytes, raw.size()))
            return false;
        if (raw.size() != knownSize)
            findLastTime();

        if (samplePosition < lastTime)
        {
            // Lands before the last event, which stays the last.
            const auto added = buffer.addEvent (bytes, numBytes, samplePosition);
            knownSize = raw.size();
            return added;
        }

        lastTime = samplePosition;
        const int start = raw.size();
        raw.insertMultiple (start, 0, headerBytes + numBytes);
        auto* d = raw.begin() + start;
        juce::writeUnaligned<juce::int32> (d, samplePosition);
        d += sizeof (juce::int32);
        juce::writeUnaligned<juce::uint16> (d, (juce::uint16) numBytes);
        d += sizeof (juce::uint16);
        std::memcpy (d, bytes, (size_t) numBytes);
        knownSize = raw.size();
        return true;
    }

private:
    // A time stamp and a length before each event's bytes, as MidiBuffer keeps them.
    static constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    static_assert (soundEndRoomBytes == 16 * (128 + 3) * (headerBytes + 3));

    bool hasRoom (const juce::uint8* bytes, int numBytes, int used) noexcept
    {
        // While a note-on still fits, nothing has been kept past the rest of
        // the room (a buffer cleared by others starts again).
        if (anySoundEndKept && used <= ordinaryLimit - headerBytes - 3)
        {
            soundEndsKept.reset();
            anySoundEndKept = false;
        }

        if (used <= ordinaryLimit - headerBytes - numBytes)
            return true;

        // Past the rest of the room no note can start any more, so a second
        // end of the same note or controller changes nothing.
        const auto end = soundEndIndex (bytes, numBytes);
        if (end < 0 || used > limit - headerBytes - numBytes || soundEndsKept[(size_t) end])
            return false;

        soundEndsKept.set ((size_t) end);
        anySoundEndKept = true;
        return true;
    }

    // Which end of a sound the message is: channel * 131 + the note, or 128
    // to 130 for the hold pedal let go, all sound off and all notes off; -1
    // for anything else.
    static int soundEndIndex (const juce::uint8* d, int numBytes) noexcept
    {
        if (numBytes != 3 || d[1] >= 0x80 || d[2] >= 0x80)
            return -1;

        const int channel = d[0] & 0x0f;
        switch (d[0] & 0xf0)
        {
            case 0x80: return channel * 131 + d[1];
            case 0x90: return d[2] == 0 ? channel * 131 + d[1] : -1;
            case 0xb0:
                if (d[1] == 64 && d[2] < 64) return channel * 131 + 128;
                if (d[1] == 120) return channel * 131 + 129;
                if (d[1] == 123) return channel * 131 + 130;
                return -1;
            default: return -1;
        }
    }

    void findLastTime() noexcept
    {
        lastTime = std::numeric_limits<int>::min();
        for (const auto event : buffer)
            lastTime = event.samplePosition;
        knownSize = buffer.data.size();
    }

    // The length MidiBuffer::addEvent keeps of a message of at most maxBytes.
    static int eventLength (const juce::uint8* data, int maxBytes) noexcept
    {
        if (data == nullptr || maxBytes <= 0)
            return 0;

        const auto first = data[0];
        if (first == 0xf0 || first == 0xf7)
        {
            int i = 1;
            while (i < maxBytes)
                if (data[i++] == 0xf7)
                    break;
            return i;
        }

        if (first == 0xff)
        {
            if (maxBytes == 1)
                return 1;
            const auto length = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
            return juce::jmin (maxBytes, length.value + 2 + length.bytesUsed);
        }

        if (first >= 0x80)
            return juce::jmin (maxBytes, juce::MidiMessage::getMessageLengthFromFirstByte (first));

        return 0;
    }

    juce::MidiBuffer& buffer;
    const int limit, ordinaryLimit;
    std::bitset<16 * 131> soundEndsKept; // kept past the rest of the room since it was last below it
    bool anySoundEndKept = false;
    int lastTime = std::numeric_limits<int>::min();
    int knownSize = 0; // the buffer's bytes after this appender's last change
};
