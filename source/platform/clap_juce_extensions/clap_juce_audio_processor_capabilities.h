#pragma once

// Capability mixin for processors run by our CLAP adapter. A processor derives
// from it (beside juce::AudioProcessor) to take chosen CLAP events itself; in
// the VST3 and VST2 modules nobody calls it.

#include "platform/clap/ClapTypes.h"

namespace clap_juce_extensions
{
    struct clap_juce_audio_processor_capabilities
    {
        virtual ~clap_juce_audio_processor_capabilities() = default;

        /** Asked on the audio thread for each incoming event before the adapter
            translates it; true hands the event to handleDirectEvent instead. */
        virtual bool supportsDirectEvent (uint16_t /*space*/, uint16_t /*type*/) { return false; }

        /** Audio thread. `event` lives only for this call; `sampleOffset` is its
            position in the block about to be processed. */
        virtual void handleDirectEvent (const clap_event_header* /*event*/, int /*sampleOffset*/) {}
    };
}
