#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Placeholder: the six-band output EQ arrives with the EQ processing.
template <typename FilterType>
class KivParametricEq
{
public:
    void process (juce::AudioBuffer<float>&) {}
    void processBuffer (float*, float*, int) {}

    juce::OwnedArray<FilterType> filters;
};
