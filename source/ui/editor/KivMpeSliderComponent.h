#pragma once

#include "ui/kit/MelatoninShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The MPE panel's rotary knob (0 to 1 in steps of 0.01) with its caption
    under it; the mouse wheel turns it only while the pointer is over the knob. */
class KivMpeSliderComponent : public juce::Slider
{
public:
    explicit KivMpeSliderComponent (juce::String caption);
    ~KivMpeSliderComponent() override;

    void paint (juce::Graphics& g) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void colourChanged() override;

    const juce::String caption;

protected:
    /** Knob radius for the widget's size. */
    float radius() const noexcept { return 0.32f * (float) juce::jmin (getWidth(), getHeight()); }

private:
    MelatoninShadow shadow { { { juce::Colour (0x46000000), 16, { 0, 18 } }, { juce::Colour (0x46000000), 6, { 0, 6 } } } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMpeSliderComponent)
};
