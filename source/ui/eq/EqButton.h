#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The band editor's small icon button: a cross (0), an open ring with a
    stem (1) or a double-headed arrow (3), in the colour under
    juce::Label::textColourId. A momentary button is on only while pressed and
    runs its click and state actions at the press. */
class EqButton : public juce::ToggleButton
{
public:
    EqButton (int iconToDraw, bool isMomentary, float inset = 3.0f);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static juce::Path iconPath (int icon);

    int icon;
    bool hovered = false;
    bool momentary;
    float iconInset;
};
