#include "ControlComponent.h"

ControlComponent::ControlComponent (KivCore&, KivDisplay&) {}

ControlComponent::~ControlComponent() = default;

void ControlComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
