#pragma once

#include "../core/Params.h"

// Placeholder: the delay arrives with the delay and reverb work.
class DelayEngine : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit DelayEngine (Params&) {}

    void parameterChanged (const juce::String&, float) override {}
    void setSampleRate (float) {}
    /** Audio thread: the delay over one block, in place. */
    void processBlock (float*, float*, int) {}

    float time = 0.5f;
    float bpm = 120.0f;
};
