/*
 * A toggle button drawn as a stroked line icon over a hover highlight. A non-momentary button
 * keeps the base ToggleButton click handling. A momentary button sets its state to true with a
 * synchronous notification on press and drops it silently on release. The `hovered` flag is set by
 * enter and exit, cleared on mouse up, and read by paintButton. The button never takes keyboard
 * focus.
 */
#include "ui/eq/EqButton.h"

#include <cmath>

namespace
{
    juce::Colour brightenedTenth (juce::Colour c)
    {
        // Each channel moves toward 255 by shrinking its distance to 255 by 0.9090909. For
        // example, 100 becomes 255 − 155 × 0.909 = 114.09, which truncates to 114. Alpha is
        // unchanged.
        const auto lift = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * 0.9090909f); };
        return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
    }
}

EqButton::EqButton (int iconToDraw, bool isMomentary, float inset) : icon (iconToDraw), momentary (isMomentary), iconInset (inset)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void EqButton::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    repaint();
    juce::ToggleButton::mouseEnter (e);
}

void EqButton::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    repaint();
    juce::ToggleButton::mouseExit (e);
}

void EqButton::mouseDown (const juce::MouseEvent& e)
{
    if (! momentary)
        return juce::ToggleButton::mouseDown (e);
    // The base toggle logic is skipped, so the state goes to on and is announced synchronously at
    // the press.
    setToggleState (true, juce::sendNotificationSync);
}

void EqButton::mouseUp (const juce::MouseEvent& e)
{
    // The highlight is cleared on release even if the pointer stays over the button, and it
    // returns only after the pointer leaves and re-enters.
    hovered = false;
    if (! momentary)
        return juce::ToggleButton::mouseUp (e);
    // The release is silent: no listener hears the return to off.
    setToggleState (false, juce::dontSendNotification);
    repaint();
}

juce::Path EqButton::iconPath (int iconToDraw)
{
    juce::Path p;
    // Icons are laid out in a 10 × 10 box. Only 0, 1 and 3 have shapes; any other number yields an
    // empty path, and paintButton then draws just the background.
    switch (iconToDraw)
    {
        case 0:
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (10.0f, 10.0f);
            p.startNewSubPath (10.0f, 0.0f);
            p.lineTo (0.0f, 10.0f);
            break;
        case 1:
        {
            // point(a) lies on a circle of radius 5 centred at (5, 5), with angle 0 at the top.
            // The arc from −2.6166668 to +2.6166668 radians leaves a gap at the bottom, where the
            // stem from the centre to (5, 10) goes.
            const auto point = [] (float a) { return juce::Point<float> (5.0f + 5.0f * std::sin (a), 5.0f - 5.0f * std::cos (a)); };
            p.startNewSubPath (point (-2.6166668f));
            // Steps of 0.05 may stop short of the end angle, so a final lineTo after the loop
            // lands exactly on it.
            for (float a = -2.5666668f; a < 2.6166668f; a += 0.05f)
                p.lineTo (point (a));
            p.lineTo (point (2.6166668f));
            p.startNewSubPath (5.0f, 5.0f);
            p.lineTo (5.0f, 10.0f);
            break;
        }
        case 3:
            p.startNewSubPath (5.0f, 0.0f);
            p.lineTo (7.0f, 2.0f);
            p.lineTo (3.0f, 2.0f);
            p.lineTo (5.0f, 0.0f);
            p.startNewSubPath (5.0f, 0.0f);
            p.lineTo (5.0f, 10.0f);
            p.startNewSubPath (5.0f, 10.0f);
            p.lineTo (7.0f, 8.0f);
            p.lineTo (3.0f, 8.0f);
            p.lineTo (5.0f, 10.0f);
            break;
        default:
            break;
    }
    return p;
}

void EqButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto c = findColour (juce::Label::textColourId);
    // When not hovered, the fill alpha is 0, so the rounded rectangle is invisible.
    g.setColour (hovered ? brightenedTenth (c).withAlpha ((juce::uint8) 0x33) : c.withAlpha ((juce::uint8) 0));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    auto path = iconPath (icon);
    if (path.isEmpty())
        return;

    const auto target = juce::Rectangle<float> (iconInset, iconInset, (float) getWidth() - 2.0f * iconInset,
                                                (float) getHeight() - 2.0f * iconInset);
    const auto bounds = path.getBounds();
    // Zero-size bounds or an inset of at least half the button would make the fit degenerate, so
    // the icon is then drawn unscaled.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f && target.getWidth() > 0.0f && target.getHeight() > 0.0f)
        path.applyTransform (path.getTransformToScaleToFit (target, true, juce::Justification::centred));

    // A momentary button always strokes in full colour. A toggle that is off is drawn at alpha
    // 0x66.
    g.setColour (getToggleState() || momentary ? c : c.withAlpha ((juce::uint8) 0x66));
    g.strokePath (path, juce::PathStrokeType (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
