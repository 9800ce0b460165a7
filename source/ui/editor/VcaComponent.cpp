#include "VcaComponent.h"

VcaComponent::VcaComponent (KivCore&, KivDisplay&) {}

VcaComponent::~VcaComponent() = default;

void VcaComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
