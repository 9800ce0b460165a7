#include "PresetData.h"

#include "KivPresetNames.h"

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
    return bankPath + " " + tags[0] + " " + name;
}

void PresetData::applyAttributes (const juce::XmlElement* root)
{
    if (root == nullptr)
        return;

    if (root->hasAttribute (AuthorXmlName))
        author = root->getStringAttribute (AuthorXmlName);

    const auto bank = root->getStringAttribute (SoundbankXmlName);
    if (bank.isNotEmpty())
    {
        bankPath = bank;
        soundbank = bank;
    }

    if (root->hasAttribute (TagsXmlName))
    {
        tags.clear();
        const auto text = root->getStringAttribute (TagsXmlName);
        // Every blank ends a tag, so two blanks in a row keep an empty one.
        if (text.isNotEmpty())
            tags.addTokens (text, " ", {});
    }

    if (root->hasAttribute (DescriptionXmlName))
        description = root->getStringAttribute (DescriptionXmlName);
}
