#pragma once

#include "core/KivPropertiesBase.h"

/** The processor's settings object: the base plus the starting folders of the
    SysEx-file and tuning-file choosers. Message thread. */
class KivProperties : public KivPropertiesBase
{
public:
    /** The stored folder or file (with a trailing "/") when it still exists,
        otherwise the preset folder. */
    juce::String readFileProperty (juce::String key);

    /** Remembers the folder of the last SysEx import. */
    void setSysexDirectory (juce::File folder);
};
