#include "LfoComponent.h"

LfoComponent::LfoComponent (KivCore&, KivDisplay&) {}

LfoComponent::~LfoComponent() = default;

void LfoComponent::applyColours (juce::Colour panel, juce::Colour text)
{
    panelColour = panel;
    textColour = text;
    repaint();
}
