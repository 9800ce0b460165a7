#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Called by a control when the pointer enters it (the wheels on every drag
    step too), so that its parameter is shown on the value display. */
class KivShowOnDisplayCallback
{
public:
    virtual ~KivShowOnDisplayCallback() = default;
    virtual void showSliderValue (juce::Slider* slider) = 0;
};
