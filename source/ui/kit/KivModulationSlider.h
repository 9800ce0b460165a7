#pragma once

#include "ui/kit/KivSetOnDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Pitch-bend or modulation wheel: a vertical strip with a thumb that is
    tallest at the centre. With springBack it returns to the centre on release. */
class KivModulationSlider : public juce::Slider,
                            public KivSetOnDisplay
{
public:
    KivModulationSlider();
    ~KivModulationSlider() override;

    void setOnDisplay (KivShowOnDisplayCallback* callback) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Colour accentColour { 0xff999999 };
    juce::Colour wheelBackColour { 0xff1c1c1e };
    bool springBack = false;
    bool outlined = false;

private:
    KivShowOnDisplayCallback* onDisplay = nullptr;
};
