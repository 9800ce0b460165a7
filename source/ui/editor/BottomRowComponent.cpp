#include "BottomRowComponent.h"

BottomRowComponent::BottomRowComponent (KivCore&, KivDisplay&) {}

BottomRowComponent::~BottomRowComponent() = default;

void BottomRowComponent::applyColours (juce::Colour modes, juce::Colour aftertouch, juce::Colour chorus, juce::Colour text)
{
    modesColour = modes;
    aftertouchColour = aftertouch;
    chorusColour = chorus;
    textColour = text;
    repaint();
}
