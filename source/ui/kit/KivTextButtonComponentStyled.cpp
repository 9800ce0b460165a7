/*
 * The themed text button in the "OxaniumBold" face at 16 px. It toggles on click and ignores the
 * momentary flag, having no press logic of its own.
 */
#include "ui/kit/KivTextButtonComponentStyled.h"

#include "ui/kit/KivLookAndFeelBase.h"
#include "ui/kit/KivTextButtonComponent.h"

KivTextButtonComponentStyled::KivTextButtonComponentStyled (const juce::String& buttonText, bool)
    : juce::Button (buttonText), text (buttonText)
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

KivTextButtonComponentStyled::~KivTextButtonComponentStyled() = default;

void KivTextButtonComponentStyled::paintButton (juce::Graphics& g, bool, bool)
{
    KivTextButtonComponent::paintThemed (g, *this, text, KivLookAndFeelBase::getFont (16.0f, juce::Font::plain, "OxaniumBold"));
}
