#pragma once

#include "ui/kit/KivMomentaryButton.h"

/** The MPE panel's text toggle. Momentary ones switch on at the press and
    off at the release, notifying both times. */
class KivMpeButtonComponent : public KivMomentaryButton
{
public:
    KivMpeButtonComponent (const juce::String& buttonText, bool isMomentary);
    ~KivMpeButtonComponent() override;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMpeButtonComponent)
};
