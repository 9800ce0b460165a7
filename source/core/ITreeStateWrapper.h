#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Parameter lookup by ID, as the MIDI hand-over and dispatch see the store. */
class ITreeStateWrapper
{
public:
    virtual ~ITreeStateWrapper() = default;
    virtual juce::RangedAudioParameter* getParameter (juce::String id) = 0;
};
