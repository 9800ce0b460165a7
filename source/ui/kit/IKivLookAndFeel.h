#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The theme's text and background colours, asked for by editor code that
    draws outside the widgets. Never deleted through this interface. */
class IKivLookAndFeel
{
public:
    virtual juce::Colour getActualTextColour (juce::Component& component) = 0;
    virtual juce::Colour getActualBackgroundColour (juce::Component& component) = 0;
};
