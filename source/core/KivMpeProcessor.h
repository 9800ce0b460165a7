#pragma once

#include "KivMpeInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

// Placeholder: MPE arrives with the modulation work.
class KivMpeProcessor : public juce::AudioProcessorValueTreeState::Listener
{
public:
    void parameterChanged (const juce::String&, float) override {}

    std::function<void (bool)> mpeSwitchCallback;
    KivMpeInterface* noteInterface = nullptr;
};
