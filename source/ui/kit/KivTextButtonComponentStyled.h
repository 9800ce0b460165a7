#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The themed text button in the panels' title face (Oxanium); never momentary. */
class KivTextButtonComponentStyled : public juce::Button
{
public:
    KivTextButtonComponentStyled (const juce::String& text, bool momentaryIgnored);
    ~KivTextButtonComponentStyled() override;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::String text;
};
