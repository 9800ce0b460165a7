#pragma once

// Included by the patched VST2 wrapper after the SDK's headers (namespace Vst2).
#include "platform/midi/MidiEventAppender.h"

/** The VST2 host's events into a block's buffer. JUCE's
    VSTMidiEventList::addEventsToMidiBuffer places every event by a search
    from the buffer's start, so a block of N events costs N^2; appending is
    linear for events in time order and keeps the same bytes. The appender
    lives with the buffer: a host may hand a block's events over in many
    calls. Audio thread. */
namespace Vst2HostMidi
{
    inline void append (MidiEventAppender& appender, const Vst2::VstEvents* events)
    {
        if (events == nullptr)
            return;

        const auto* list = static_cast<Vst2::VstEvent* const*> (events->events);

        for (int i = 0; i < events->numEvents; ++i)
        {
            const auto* e = list[i];

            if (e == nullptr)
                continue;

            if (e->type == Vst2::kVstMidiType)
                appender.add (reinterpret_cast<const Vst2::VstMidiEvent*> (e)->midiData, 4, e->deltaFrames);
            else if (e->type == Vst2::kVstSysExType)
            {
                const auto* se = reinterpret_cast<const Vst2::VstMidiSysexEvent*> (e);
                appender.add (se->sysexDump, (int) se->dumpBytes, e->deltaFrames);
            }
        }
    }
}
