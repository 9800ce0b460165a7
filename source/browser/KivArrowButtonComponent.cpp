/*
 * A triangular arrow button drawn in the theme's text colour and pointing left or right. In
 * momentary mode it is on only while the mouse is held, and each press and release notifies
 * listeners. Otherwise juce::Button handles the clicks, but clicking never flips the state by
 * itself.
 */
#include "KivArrowButtonComponent.h"

#include "../ui/kit/IKivLookAndFeel.h"

KivArrowButtonComponent::KivArrowButtonComponent (bool isMomentary, bool left, IKivLookAndFeel& theme)
    : juce::Button ("no name"), momentary (isMomentary), pointsLeft (left), lookAndFeel (theme)
{
    // The button is toggleable but clicks don't toggle it, so only the momentary mouseDown and
    // mouseUp below ever change the state.
    setToggleable (true);
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setToggleState (false, juce::dontSendNotification);
}

KivArrowButtonComponent::~KivArrowButtonComponent() = default;

void KivArrowButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! momentary)
        return juce::Button::mouseDown (e);

    // Sending the notification lets listeners hear both the press here and the release in mouseUp.
    setToggleState (true, juce::sendNotification);
    repaint();
}

void KivArrowButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! momentary)
        return juce::Button::mouseUp (e);

    setToggleState (false, juce::sendNotification);
    repaint();
}

void KivArrowButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    // While on, the colour is shifted 0.3 towards contrast, so a held arrow looks different from
    // an idle one.
    g.setColour (lookAndFeel.getActualTextColour (*this).contrasting (getToggleState() ? 0.3f : 0.0f));

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    juce::Path triangle;
    // The triangle is inset 5 pixels, and its tip sits at the vertical middle of the left or right
    // edge.
    if (pointsLeft)
        triangle.addTriangle (5.0f, h / 2.0f, w - 5.0f, 5.0f, w - 5.0f, h - 5.0f);
    else
        triangle.addTriangle (w - 5.0f, h / 2.0f, 5.0f, 5.0f, 5.0f, h - 5.0f);
    g.fillPath (triangle);
}
