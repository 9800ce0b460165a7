#include "KivPresetListBox.h"

#include "../core/KivPresetNames.h"

void KivPresetListBox::loadXmlData (juce::XmlElement* root, PresetData& record)
{
    if (root == nullptr)
        return;

    if (root->hasAttribute (AuthorXmlName))
        record.author = root->getStringAttribute (AuthorXmlName);

    const auto soundbank = root->getStringAttribute (SoundbankXmlName);
    if (soundbank.isNotEmpty())
    {
        record.bankPath = soundbank;
        record.soundbank = soundbank;
    }

    if (root->hasAttribute (TagsXmlName))
    {
        record.tags.clear();
        const auto tags = root->getStringAttribute (TagsXmlName);
        // Every blank ends a tag, so two blanks in a row keep an empty one.
        if (tags.isNotEmpty())
            record.tags.addTokens (tags, " ", {});
    }

    if (root->hasAttribute (DescriptionXmlName))
        record.description = root->getStringAttribute (DescriptionXmlName);
}
