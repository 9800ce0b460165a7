#pragma once

#include <cstdint>

// Placeholder until the CLAP layer lands: the capability mixin that lets a
// processor take CLAP events directly.
struct clap_event_header;

namespace clap_juce_extensions
{
    struct clap_juce_audio_processor_capabilities
    {
        virtual ~clap_juce_audio_processor_capabilities() = default;

        virtual bool supportsDirectEvent (uint16_t /*space*/, uint16_t /*type*/) { return false; }
        virtual void handleDirectEvent (const clap_event_header* /*event*/, int /*sampleOffset*/) {}
    };
}
