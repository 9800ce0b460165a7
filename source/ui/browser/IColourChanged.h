#pragma once

#include <juce_graphics/juce_graphics.h>

/** Receives every new colour scheme (17 ARGB entries in the fixed order;
    missing entries count as transparent black). Never deleted through this
    interface. */
class IColourChanged
{
public:
    virtual void updateColours (juce::Array<juce::Colour> colours) = 0;
};
