#pragma once

#include "ui/kit/KivMomentaryButton.h"

class IKivLookAndFeel;

/** A triangle button at either end of the preset bar. Momentary: the toggle
    state is on while the mouse is held and its listeners hear both edges, so
    a parameter attachment sees one rise per press. */
class KivArrowButtonComponent : public KivMomentaryButton
{
public:
    KivArrowButtonComponent (bool momentary, bool pointsLeft, IKivLookAndFeel& lookAndFeel);
    ~KivArrowButtonComponent() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const bool pointsLeft;
    IKivLookAndFeel& lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivArrowButtonComponent)
};
