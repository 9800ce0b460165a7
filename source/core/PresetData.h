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

    /** A file's "tags" attribute gives at most this many tags of at most this
        many characters: one preset file must not cost the browser more than that. */
    static constexpr int maxTags = 64;
    static constexpr int maxTagLength = 64;

    /** Empties every text (not the index); the tag list keeps one empty entry. */
    void reset();

    /** The favourites key: bank path, first tag and name, separated by blanks. */
    juce::String getUniqueString() const;

    /** Applies a preset document's root attributes "author", "soundbank", "tags"
        and "description"; absent attributes leave their field alone. Tags are
        split at blanks; the first piece stays even when empty (it is part of
        the favourites key), later empty pieces are dropped, and the list is
        cut to maxTags tags of maxTagLength characters. */
    void applyAttributes (const juce::XmlElement* root);
};
