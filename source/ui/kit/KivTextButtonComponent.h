#pragma once

#include "ui/kit/KivMomentaryButton.h"

/** Flat text button coloured from the editor's colour scheme through the theme
    ids (text colour face, background-colour text when on). Optionally
    momentary: on exactly while held. */
class KivTextButtonComponent : public KivMomentaryButton
{
public:
    KivTextButtonComponent (const juce::String& text, bool momentary);
    ~KivTextButtonComponent() override;

    /** Paints a text button face in the theme colours with the given font. */
    static void paintThemed (juce::Graphics& g, juce::Button& button, const juce::String& text, const juce::Font& font);

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::String text;
};
