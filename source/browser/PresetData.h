#pragma once

#include <juce_core/juce_core.h>

/** Metadata of one preset: what the browser lists and the preset document carries. */
struct PresetData
{
    int index = 0;
    juce::File file;
    juce::String relativeFolder;
    juce::String name;
    juce::String bankPath;
    juce::String soundbank;
    juce::StringArray tags;
    juce::String author;
    juce::String description;
    bool favourite = false;

    void reset()
    {
        file = juce::File();
        relativeFolder.clear();
        name.clear();
        bankPath.clear();
        soundbank.clear();
        author.clear();
        description.clear();
        tags.clear();
        tags.add ({});
        favourite = false;
    }
};
