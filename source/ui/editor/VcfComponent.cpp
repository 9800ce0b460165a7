#include "VcfComponent.h"

VcfComponent::VcfComponent (KivCore&, KivDisplay&) {}

VcfComponent::~VcfComponent() = default;

void VcfComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
