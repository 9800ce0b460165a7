#pragma once

#include <juce_core/juce_core.h>

/** Metadata of one preset file: what the browser lists and what the preset
    document carries in its root attributes. A copyable value record. */
struct PresetData
{
    int index = 0;
    juce::String filePath;
    juce::String relativePath;
    juce::String name;
    juce::String bankPath;
    juce::String soundbank;
    juce::StringArray tags;
    juce::String author;
    juce::String description;
    bool favorite = false;

    /** Empties every text (not the index); the tag list keeps one empty entry. */
    void reset();

    /** The favourites key: bank path, first tag and name, separated by blanks. */
    juce::String getUniqueString() const;

    /** Applies a preset document's root attributes "author", "soundbank", "tags"
        and "description"; absent attributes leave their field alone. */
    void applyAttributes (const juce::XmlElement* root);
};
