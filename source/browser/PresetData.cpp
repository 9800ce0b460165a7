/*
 * Clears a preset record and builds its key from the bank path, the first tag and the name.
 */
#include "PresetData.h"

void PresetData::reset()
{
    filePath.clear();
    relativePath.clear();
    name.clear();
    bankPath.clear();
    soundbank.clear();
    author.clear();
    description.clear();
    tags.clear();
    tags.add ({});
    favorite = false;
}

juce::String PresetData::getUniqueString() const
{
    // For example, bank "Bass", first tag "Lead" and name "Saw" give "Bass Lead Saw".
    return bankPath + " " + tags[0] + " " + name;
}
