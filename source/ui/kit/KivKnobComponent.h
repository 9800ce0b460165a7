#pragma once

#include "ui/kit/KivSetOnDisplay.h"
#include "ui/kit/MelatoninShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Round knob turned by vertical dragging. Three- and four-position knobs
    sweep about ±120 degrees, all others about ±150. */
class KivKnobComponent : public juce::Slider,
                         public KivSetOnDisplay
{
public:
    explicit KivKnobComponent (bool withoutShadow);
    ~KivKnobComponent() override;

    void setOnDisplay (KivShowOnDisplayCallback* callback) override;

    /** Range 0 … 1 and 200 pixels of drag, for knobs bound to no parameter. */
    void setDefaultRange();

    void mouseEnter (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Pointer angle in radians, 0 straight up, positive clockwise. */
    float getPointerAngle() const;

private:
    KivShowOnDisplayCallback* onDisplay = nullptr;
    bool withoutShadow;
    MelatoninShadow knobShadow { { juce::Colour (0x44000000), 10, { 0, 10 }, 0, false } };
};
