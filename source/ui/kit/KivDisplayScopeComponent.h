#pragma once

#include "ui/kit/KivScopeComponent.h"

/** The scope as drawn on the value display's screen: a glowing trace under a
    fine pixel grid, in the scheme's LCD colours. */
class KivDisplayScopeComponent : public KivScopeComponent
{
public:
    explicit KivDisplayScopeComponent (ScopeFifo* fifo);

    void paint (juce::Graphics& g) override;

    // Written by the editor when it applies a colour scheme.
    juce::Colour traceColour { 0x00000000 };
    juce::Colour backgroundColour { 0x00000000 }; // the screen
    // The surface around the screen; the scope lies inside the display's
    // screen, so only the display paints it.
    juce::Colour surroundColour { 0x00000000 };
};
