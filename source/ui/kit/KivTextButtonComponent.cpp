/*
 * Paints a flat text button from two theme colours. When off, the face is faint text colour and
 * the lettering is text-coloured. When on, the face is stronger and the lettering takes the
 * background colour. The static painter is shared with the styled button.
 */
#include "ui/kit/KivTextButtonComponent.h"

#include "ui/kit/KivLookAndFeelBase.h"

KivTextButtonComponent::KivTextButtonComponent (const juce::String& buttonText, bool isMomentary)
    : KivMomentaryButton (buttonText, isMomentary), text (buttonText)
{
    // A plain click toggles; a momentary button bypasses this, since it handles its press and
    // release itself.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

KivTextButtonComponent::~KivTextButtonComponent() = default;

void KivTextButtonComponent::paintThemed (juce::Graphics& g, juce::Button& button, const juce::String& text,
                                          const juce::Font& font)
{
    const bool on = button.getToggleState();
    const auto textColour = button.findColour (KivLookAndFeelBase::textColourId, false);
    const auto backgroundColour = button.findColour (KivLookAndFeelBase::backgroundColourId, false);

    // Face alpha is 0x80 on and 0x1a off. Colours are looked up on the button itself, not on its
    // parents.
    g.setColour (textColour.withAlpha ((juce::uint8) (on ? 0x80 : 0x1a)));
    g.fillRect (button.getLocalBounds());

    g.setColour (on ? backgroundColour : textColour.withAlpha ((juce::uint8) 0xcc));
    g.setFont (font);
    g.drawText (text, button.getLocalBounds(), juce::Justification::centred, true);
}

void KivTextButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    paintThemed (g, *this, text, KivLookAndFeelBase::getFont (16.0f, juce::Font::bold, KivLookAndFeelBase::KivDefaultFontName));
}
