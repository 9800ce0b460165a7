#include "EnvComponent.h"

EnvComponent::EnvComponent (KivCore&, KivDisplay&, int number) : envelopeNumber (number) {}

EnvComponent::~EnvComponent() = default;

void EnvComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
