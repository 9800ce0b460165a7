#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The MPE panel's text toggle. Momentary ones switch on at the press and
    off at the release, notifying both times. */
class KivMpeButtonComponent : public juce::Button
{
public:
    KivMpeButtonComponent (const juce::String& buttonText, bool isMomentary);
    ~KivMpeButtonComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    const bool momentary;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMpeButtonComponent)
};
