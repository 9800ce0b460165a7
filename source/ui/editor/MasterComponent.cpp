#include "MasterComponent.h"

MasterComponent::MasterComponent (KivCore&, KivDisplay&) {}

MasterComponent::~MasterComponent() = default;

void MasterComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
