#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button that can be momentary: then it is on exactly while the mouse
    holds it, and its listeners hear both the press and the release, so an
    attached parameter sees one rise per press. Otherwise it behaves as
    juce::Button does. The kit's and panels' buttons share this press logic
    and paint themselves. */
class KivMomentaryButton : public juce::Button
{
public:
    KivMomentaryButton (const juce::String& name, bool momentary);
    ~KivMomentaryButton() override;

    bool isMomentary() const noexcept { return momentary; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    const bool momentary;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMomentaryButton)
};
