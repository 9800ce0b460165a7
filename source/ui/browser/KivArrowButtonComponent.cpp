/*
 * Draws a momentary arrow button as a filled triangle in the theme's text colour, which shifts in
 * contrast while the toggle state is on.
 */
#include "ui/browser/KivArrowButtonComponent.h"

#include "ui/kit/IKivLookAndFeel.h"

KivArrowButtonComponent::KivArrowButtonComponent (bool isMomentary, bool left, IKivLookAndFeel& theme)
    : KivMomentaryButton ("no name", isMomentary), pointsLeft (left), lookAndFeel (theme)
{
    setToggleable (true);
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setToggleState (false, juce::dontSendNotification);
}

KivArrowButtonComponent::~KivArrowButtonComponent() = default;

void KivArrowButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (lookAndFeel.getActualTextColour (*this).contrasting (getToggleState() ? 0.3f : 0.0f));

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    juce::Path triangle;
    // The triangle keeps a 5-pixel margin: its tip sits at mid-height on the side it points to,
    // and its base spans the opposite side.
    if (pointsLeft)
        triangle.addTriangle (5.0f, h / 2.0f, w - 5.0f, 5.0f, w - 5.0f, h - 5.0f);
    else
        triangle.addTriangle (w - 5.0f, h / 2.0f, 5.0f, 5.0f, 5.0f, h - 5.0f);
    g.fillPath (triangle);
}
