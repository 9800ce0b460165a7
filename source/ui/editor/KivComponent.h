#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KivCore;

/** The editor window. A plain placeholder until the synth's panels arrive. */
class KivComponent : public juce::AudioProcessorEditor
{
public:
    explicit KivComponent (KivCore& core);
    void paint (juce::Graphics& g) override;
};
