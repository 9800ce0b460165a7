#pragma once

#include "ui/kit/KivSetOnDisplay.h"
#include "ui/kit/MelatoninShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panels' vertical fader: a dark slot and a grey thumb carrying a line in
    the panel's accent colour. Dragging moves the value relative to where the
    drag started, 140 pixels for the whole range. */
class ImageSlider : public juce::Slider,
                    public KivSetOnDisplay
{
public:
    ImageSlider();
    ~ImageSlider() override;

    void setOnDisplay (KivShowOnDisplayCallback* callback) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Accent from the ENV 1 theme colour for envelope modes above 1, else ENV 2. */
    void updateColorForEnvelopeSlider (int envelopeMode);

    /** Where the value lies in the range, 0 at the minimum; 0 for an empty range. */
    double getProportion() const;

    juce::Colour accentColour { 0xffbb4444 };

protected:
    KivShowOnDisplayCallback* onDisplay = nullptr;
    MelatoninShadow trackShadow { { juce::Colour (0x44000000), 14, { 0, 0 }, 0, false } };
    MelatoninShadow thumbShadow { { juce::Colour (0x44000000), 10, { 0, 4 }, 0, false } };
};
