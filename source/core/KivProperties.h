#pragma once

#include <juce_core/juce_core.h>

// Placeholder: the settings file and preset folder arrive with presets and state.
class KivProperties
{
public:
    juce::File getDefaultPresetDirectory() const
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile (".wembrook").getChildFile ("KIV-Q5R").getChildFile ("presets");
    }

    juce::File getUniqueFilename (juce::File file) { return file.getNonexistentSibling(); }
};
