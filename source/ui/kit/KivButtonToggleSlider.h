#pragma once

#include "KivSetOnDisplay.h"
#include "MelatoninShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A row of labelled buttons with indicator lights working as one
    multi-position switch; a click selects the position under the pointer. */
class KivButtonToggleSlider : public juce::Slider,
                              public KivSetOnDisplay
{
public:
    KivButtonToggleSlider (juce::Array<juce::String> labels, juce::Colour boxColour);
    ~KivButtonToggleSlider() override;

    void setOnDisplay (KivShowOnDisplayCallback* callback) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The lit position, or -1 when the value names none. */
    int getSelectedPosition() const;

    /** The accent the switch paints with; the editor sets it from the colour scheme. */
    void setAccentColour (juce::Colour colour) { boxColour = colour; repaint(); }
    juce::Colour getAccentColour() const noexcept { return boxColour; }

private:
    juce::Colour boxColour;
    KivShowOnDisplayCallback* onDisplay = nullptr;
    MelatoninShadow ledShadow { { juce::Colour (0x88ff8800), 10, { 0, 0 }, 0, false } };
    juce::Array<juce::String> labels;
};
