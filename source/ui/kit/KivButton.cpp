#include "ui/kit/KivButton.h"

#include "ui/kit/KivLookAndFeelBase.h"

// Passes an empty name and the momentary flag to KivMomentaryButton, and keeps the caption in text
// for paintButton.
KivButton::KivButton (const juce::String& buttonText, bool isMomentary)
    : KivMomentaryButton ({}, isMomentary), text (buttonText)
{
    setButtonText (buttonText);
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

KivButton::~KivButton() = default;

void KivButton::setBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
}

void KivButton::setCaption (const juce::String& newCaption)
{
    text = newCaption;
    setButtonText (newCaption);
    repaint();
}

void KivButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The face is bright when exactly one of the toggle state and litWhenOff holds.
    const bool on = getToggleState() != litWhenOff;
    const auto bounds = getLocalBounds();

    // When on, the face is 30% of the way from the text colour to the background, so bright; when
    // off, 80%, so dark. The caption takes the opposite colour.
    g.setColour (textColour.interpolatedWith (backgroundColour, on ? 0.3f : 0.8f));
    g.fillRect (bounds);

    g.setColour (on ? backgroundColour : textColour);
    g.setFont (KivLookAndFeelBase::getFont (fontHeight, juce::Font::plain, KivLookAndFeelBase::KivDefaultFontName));
    g.drawFittedText (text, bounds, juce::Justification::centred, 2);
}
