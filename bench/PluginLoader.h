#pragma once

// Loads a plug-in module as a DAW does, through JUCE's hosting, for the benches
// that time a module beside a peer's.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>

namespace kivbench
{
    /** JUCE's formats for this build (VST3 and VST2), made on first use. */
    inline juce::AudioPluginFormatManager& formats()
    {
        static juce::AudioPluginFormatManager manager;
        if (manager.getNumFormats() == 0)
            manager.addDefaultFormats();
        return manager;
    }

    /** The first plug-in in the module at `path`, by the format named
        `formatName` ("VST3", "VST"); null, with the host's reason on stderr
        when it has one, if it cannot be made. */
    inline std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& formatName, const juce::String& path,
                                                            double sampleRate, int blockSize)
    {
        for (auto* format : formats().getFormats())
        {
            if (format->getName() != formatName)
                continue;
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, path);
            if (found.isEmpty())
                return {};
            juce::String error;
            auto instance = formats().createPluginInstance (*found[0], sampleRate, blockSize, error);
            if (instance == nullptr)
                std::fprintf (stderr, "%s: %s\n", path.toRawUTF8(), error.toRawUTF8());
            return instance;
        }
        return {};
    }
}
