#pragma once

#include <juce_core/juce_core.h>

// Names shared by the preset document, the settings file and the browser.

/** Extension of preset files, without the dot. */
inline const juce::String presetFileNameExtension { "kivq5r" };

// Metadata attributes on the preset document's root.
inline const juce::String AuthorXmlName { "author" };
inline const juce::String DescriptionXmlName { "description" };
inline const juce::String SoundbankXmlName { "soundbank" };
inline const juce::String TagsXmlName { "tags" };

/** On a host state's root only: the preset file the sound was loaded from or saved to. */
inline const juce::String presetPathXmlName { "presetpath" };

/** The author the factory bank's presets carry: a copy saved under a new name is no longer theirs. */
inline const juce::String factoryAuthor { "Wembrook Sound Team" };

// Settings-file keys.
inline const juce::String sysexDirectoryProperty { "sysexDirectory" };
inline const juce::String tuningDirectoryProperty { "tuningDirectory" };
inline const juce::String midiDeviceNameProperty { "midiDeviceName" };
inline const juce::String keyboardVisibleProperty { "keyboardvisible" };
inline const juce::String browserScaleProperty { "BrowserScale" };
