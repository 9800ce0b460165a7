/*
 * Resolves a stored folder path from the settings, falling back to the preset folder when it is
 * absent, relative or gone, and stores the SysEx-import folder.
 */
#include "core/KivProperties.h"

juce::String KivProperties::readFileProperty (juce::String key)
{
    auto* settings = getUserSettings();
    if (settings->containsKey (key))
    {
        const auto path = settings->getValue (key);
        if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
            return path.endsWithChar ('/') ? path : path + "/";
    }
    return getDefaultPresetDirectory();
}

void KivProperties::setSysexDirectory (juce::File folder)
{
    setProperty (sysexDirectoryProperty, folder.getFullPathName() + "/");
}
