#pragma once

#include "ui/kit/KivMomentaryButton.h"

/** Flat toggle button with its own two colours: bright face with dark text
    when on, dark face with light text when off. A momentary button is on
    exactly while it is held. */
class KivButton : public KivMomentaryButton
{
public:
    KivButton (const juce::String& text, bool momentary);
    ~KivButton() override;

    virtual void setBackgroundColour (juce::Colour colour);

    /** Changes the painted caption (the editor swaps e.g. "SHOW KEYB" and "HIDE KEYB"). */
    void setCaption (const juce::String& newCaption);
    const juce::String& getCaption() const noexcept { return text; }

    void setFontHeight (float height) { fontHeight = height; repaint(); }

    /** Paints the bright face while the toggle is off: for a button whose
        toggle state means the opposite of what it shows (the keyboard button
        is on while the keyboard is hidden, and lit while it shows). */
    void setLitWhenOff (bool inverted) { litWhenOff = inverted; repaint(); }

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    juce::String text;
    float fontHeight = 13.0f;
    bool litWhenOff = false;
    juce::Colour backgroundColour { 0xff1c1c1e };
    juce::Colour textColour { 0xffa0a0a0 };
};
