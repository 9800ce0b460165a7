#include "MixerComponent.h"

MixerComponent::MixerComponent (KivCore&, KivDisplay&) {}

MixerComponent::~MixerComponent() = default;

void MixerComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
