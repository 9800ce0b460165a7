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

    /** The first element at or below `root`, depth first, that `matches`
        (null when none does); const or not as `root` is. */
    template <typename Element, typename Predicate>
    Element* findElement (Element& root, Predicate&& matches)
    {
        if (matches (static_cast<const juce::XmlElement&> (root)))
            return &root;
        for (auto* child : root.getChildIterator())
            if (auto* found = findElement<Element> (*child, matches))
                return found;
        return nullptr;
    }

    /** The first element at or below `root` with the tag name `tag`. */
    template <typename Element>
    Element* findTag (Element& root, const juce::String& tag)
    {
        return findElement (root, [&] (const juce::XmlElement& e) { return e.hasTagName (tag); });
    }
}
