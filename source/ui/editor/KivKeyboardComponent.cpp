#include "KivKeyboardComponent.h"

KivKeyboardComponent::KivKeyboardComponent (juce::MidiKeyboardState&, juce::MPEInstrument&, KivDisplay&,
                                            juce::AudioProcessorValueTreeState&)
{
}

KivKeyboardComponent::~KivKeyboardComponent() = default;

void KivKeyboardComponent::applyColours (juce::Colour light, juce::Colour base)
{
    lightColour = light;
    baseColour = base;
    refreshColours();
    repaint();
}

void KivKeyboardComponent::refreshColours() {}
