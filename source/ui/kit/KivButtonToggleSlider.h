#pragma once

#include "ui/kit/KivSetOnDisplay.h"
#include "ui/kit/MelatoninShadow.h"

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

    // The switch's boxes sit edge to edge over its whole width, while the look
    // and feel insets a linear slider's track by the thumb radius; the pointer
    // is mapped onto the box under it instead, so a click anywhere in a box
    // picks that box and a drag walks through the boxes it crosses.
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    /** The lit position, or -1 when the value names none. */
    int getSelectedPosition() const;

    /** The accent the switch paints with; the editor sets it from the colour scheme. */
    void setAccentColour (juce::Colour colour) { boxColour = colour; repaint(); }
    juce::Colour getAccentColour() const noexcept { return boxColour; }

private:
    static constexpr double boxWidth = 74.0;

    /** Start and width of the slider's track in pixels, as the mouse handling uses it. */
    juce::Range<double> trackPixels();

    juce::Colour boxColour;
    KivShowOnDisplayCallback* onDisplay = nullptr;
    MelatoninShadow ledShadow { { juce::Colour (0x88ff8800), 10, { 0, 0 }, 0, false } };
    juce::Array<juce::String> labels;
};
