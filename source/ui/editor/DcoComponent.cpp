#include "DcoComponent.h"

DcoComponent::DcoComponent (KivCore&, KivDisplay&) {}

DcoComponent::~DcoComponent() = default;

void DcoComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
