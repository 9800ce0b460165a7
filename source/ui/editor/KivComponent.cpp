#include "KivComponent.h"

#include "../../core/KivCore.h"

KivComponent::KivComponent (KivCore& core)
    : juce::AudioProcessorEditor (core)
{
    setSize (805, 534);
}

void KivComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202022));
    g.setColour (juce::Colours::white);
    g.setFont (24.0f);
    g.drawText ("KIV-Q5R", getLocalBounds(), juce::Justification::centred);
}
