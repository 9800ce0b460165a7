#pragma once

// Included by the patched VST3 wrapper after JUCE's VST3 headers: it uses the
// SDK's event types and JUCE's own conversions (MidiEventList) from there.
#include "platform/midi/MidiEventAppender.h"

#include <cstring>
#include <limits>
#include <vector>

/** The VST3 wrapper's MIDI between the host's event lists and a block's
    buffer. JUCE's conversions place every incoming event by a search from the
    buffer's start (N^2 for a block of N events) and copy each SysEx to the
    heap on the audio thread, one with a size past an int's range taken as
    negative. Here each event is converted alone, the same way, and appended;
    a SysEx is framed in a buffer made when the wrapper prepares, and one going
    out is handed to the host where it lies. Audio thread, once prepared. */
class Vst3HostMidi
{
public:
    /** Message thread, when the wrapper prepares. */
    void prepare()
    {
        oneEventBuffer.ensureSize (256);
        sysexFrame.resize (8192);
    }

    /** Appends the host's events to `result`, taking it to at most `roomBytes`,
        the last of which are kept for what ends the notes. */
    void appendHostEvents (juce::MidiBuffer& result, Steinberg::Vst::IEventList& events,
                           int roomBytes = std::numeric_limits<int>::max())
    {
        MidiEventAppender appender { result, roomBytes, MidiEventAppender::soundEndRoomBytes };
        OneEvent one;
        const auto count = events.getEventCount();

        for (Steinberg::int32 i = 0; i < count; ++i)
        {
            if (events.getEvent (i, one.event) != Steinberg::kResultOk)
                continue;

            // JUCE's own hosting sends a lone F0 with 0xffffffff bytes. None of
            // ours comes near the frame's size: a larger or empty one is dropped.
            if (one.event.type == Steinberg::Vst::Event::kDataEvent)
            {
                const auto size = (size_t) one.event.data.size;

                if (one.event.data.bytes == nullptr || size == 0 || size + 2 > sysexFrame.size())
                    continue;

                sysexFrame[0] = 0xf0;
                std::memcpy (sysexFrame.data() + 1, one.event.data.bytes, size);
                sysexFrame[size + 1] = 0xf7;
                appender.add (sysexFrame.data(), (int) size + 2, one.event.sampleOffset);
                continue;
            }

            oneEventBuffer.clear();
            juce::MidiEventList::toMidiBuffer (oneEventBuffer, one);

            for (const auto m : oneEventBuffer)
                appender.add (m.data, m.numBytes, m.samplePosition);
        }
    }

    /** Hands `events` to the host; a SysEx without its end byte's room is
        dropped (the conversion would give it a negative size). */
    void sendHostEvents (Steinberg::Vst::IEventList& result, juce::MidiBuffer& events)
    {
        int numEvents = 0;

        for (const auto m : events)
        {
            if (++numEvents > maxEventsToHost)
                break;

            if (m.numBytes > 0 && m.data[0] == 0xf0)
            {
                if (m.numBytes < 2)
                    continue;

                Steinberg::Vst::Event e {};
                e.type = Steinberg::Vst::Event::kDataEvent;
                e.data.bytes = m.data + 1;
                e.data.size = (Steinberg::uint32) (m.numBytes - 2);
                e.data.type = Steinberg::Vst::DataEvent::kMidiSysEx;
                e.busIndex = 0;
                e.sampleOffset = m.samplePosition;
                result.addEvent (e);
                continue;
            }

            oneEventBuffer.clear();
            oneEventBuffer.addEvent (m.data, m.numBytes, m.samplePosition);
            juce::MidiEventList::pluginToHostEventList (result, oneEventBuffer);
        }
    }

private:
    // The most a host is asked to take at once, as JUCE's conversion has it.
    static constexpr int maxEventsToHost = 2048;

    // One host event, as a list JUCE's conversion reads.
    struct OneEvent final : public Steinberg::Vst::IEventList
    {
        Steinberg::Vst::Event event {};

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::int32 PLUGIN_API getEventCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& e) override
        {
            if (index != 0)
                return Steinberg::kInvalidArgument;
            e = event;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event&) override { return Steinberg::kNotImplemented; }
    };

    juce::MidiBuffer oneEventBuffer;
    std::vector<juce::uint8> sysexFrame;
};
