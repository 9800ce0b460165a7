/*
 * Keeps one preset's metadata record: reset empties it down to a single empty tag, applyAttributes
 * overwrites fields from a preset document's root element, and getUniqueString joins bank path,
 * first tag and name into the favourites key.
 */
#include "core/PresetData.h"

#include "core/KivPresetNames.h"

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
    // The single empty entry is the first tag that the favourites key reads.
    tags.add ({});
    favorite = false;
}

juce::String PresetData::getUniqueString() const
{
    // Example: bank path "Factory", first tag "Bass" and name "Deep" give "Factory Bass Deep"; an
    // empty first tag gives two blanks in a row.
    return bankPath + " " + tags[0] + " " + name;
}

void PresetData::applyAttributes (const juce::XmlElement* root)
{
    if (root == nullptr)
        return;

    if (root->hasAttribute (AuthorXmlName))
        author = root->getStringAttribute (AuthorXmlName);

    const auto bank = root->getStringAttribute (SoundbankXmlName);
    // An empty soundbank attribute counts as absent, so both bank fields keep their values.
    if (bank.isNotEmpty())
    {
        bankPath = bank;
        soundbank = bank;
    }

    if (root->hasAttribute (TagsXmlName))
    {
        tags.clear();
        const auto text = root->getStringAttribute (TagsXmlName);
        if (text.isNotEmpty())
        {
            // One pass over the text however long it is; a leading blank still
            // gives an empty first tag, as the favourites key has always had it.
            auto start = text.getCharPointer();
            int length = 0;
            for (auto p = start;; ++p, ++length)
            {
                const auto c = *p;
                if (c != ' ' && c != 0)
                    continue;

                // For " pad  warm", the leading blank ends a piece of length 0 while the list is
                // empty and adds an empty first tag. "pad" and "warm" follow, and the second blank
                // in a row adds nothing.
                if (length > 0 || tags.isEmpty())
                    tags.add (juce::String (start, (size_t) juce::jmin (length, maxTagLength)));
                if (c == 0 || tags.size() >= maxTags)
                    break;
                start = p + 1;
                // -1 so the loop's increment brings it to 0 with p at the new start; length then
                // counts the characters from start up to p.
                length = -1;
            }
        }
    }

    if (root->hasAttribute (DescriptionXmlName))
        description = root->getStringAttribute (DescriptionXmlName);
}
