#pragma once

#include "PresetData.h"

/** The preset browser's catalogue of preset files. For now only the reading of
    a preset document's metadata, which the processor's state loader shares. */
class KivPresetListBox
{
public:
    /** Applies the root attributes "author", "soundbank", "tags" and
        "description" to `record`; absent attributes leave their field alone. */
    static void loadXmlData (juce::XmlElement* root, PresetData& record);
};
