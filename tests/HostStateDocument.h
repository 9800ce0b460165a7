#pragma once

// The processor's own XML document inside a host's saved state, for the tests
// that check what a host stores.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>

namespace kivtest
{
    /** The plug-in's own document inside whatever the format wraps it in
        (null when there is none). */
    inline std::unique_ptr<juce::XmlElement> innerDocument (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock chunk (hostState);

        // JUCE's VST3 host keeps the component state as base64 inside its own container.
        if (auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (outer->hasTagName ("VST3PluginState"))
                if (auto* component = outer->getChildByName ("IComponent"))
                {
                    chunk.reset();
                    chunk.fromBase64Encoding (component->getAllSubText());
                }

        // Both formats put the processor's binary XML after a bank header.
        const char magic[] = { 'V', 'C', '2', '!' };
        auto* bytes = static_cast<const char*> (chunk.getData());
        for (size_t i = 0; i + 8 < chunk.getSize(); ++i)
            if (std::memcmp (bytes + i, magic, 4) == 0)
                return juce::AudioProcessor::getXmlFromBinary (bytes + i, (int) (chunk.getSize() - i));
        return {};
    }
}
