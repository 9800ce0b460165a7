#pragma once

#include "ui/editor/KivMpeSliderComponent.h"

/** The pressure-skew knob: the MPE knob with a preview of the pressure curve
    drawn over it. */
class KivSkewKnobComponent : public KivMpeSliderComponent
{
public:
    explicit KivSkewKnobComponent (juce::String caption);
    ~KivSkewKnobComponent() override;

    void paint (juce::Graphics& g) override;

    /** The previewed curve at t in 0..1 for skew s: 0 at t = 0, 0.5 at t = 1. */
    static float curve (float t, float s) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivSkewKnobComponent)
};
