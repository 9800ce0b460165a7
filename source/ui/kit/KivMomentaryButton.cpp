/*
 * When momentary, the press turns the button on and the release turns it off, each notifying
 * listeners, in place of juce::Button's click handling. Otherwise both events go to juce::Button.
 */
#include "ui/kit/KivMomentaryButton.h"

KivMomentaryButton::KivMomentaryButton (const juce::String& name, bool isMomentary)
    : juce::Button (name), momentary (isMomentary)
{
}

KivMomentaryButton::~KivMomentaryButton() = default;

void KivMomentaryButton::mouseDown (const juce::MouseEvent& e)
{
    if (! momentary)
        return juce::Button::mouseDown (e);

    setToggleState (true, juce::sendNotification);
    repaint();
}

void KivMomentaryButton::mouseUp (const juce::MouseEvent& e)
{
    if (! momentary)
        return juce::Button::mouseUp (e);

    setToggleState (false, juce::sendNotification);
    repaint();
}
