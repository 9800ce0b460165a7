/*
 * Draws the scope on the display's screen: a flat background, a grey centre line, the trace
 * stroked three times to make it glow, and a fine grid laid over all of it.
 */
#include "ui/kit/KivDisplayScopeComponent.h"

#include "ui/kit/KivColourUtils.h"

KivDisplayScopeComponent::KivDisplayScopeComponent (ScopeFifo* f)
    : KivScopeComponent (f)
{
    // These values are fixed for this screen, and nothing in this class changes them later.
    gain = 4.0f;
    zoom = 2.0f;
}

void KivDisplayScopeComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (backgroundColour);

    g.setColour (juce::Colour (0xff555555));
    g.drawLine (0.0f, (float) h * 0.5f, (float) w, (float) h * 0.5f, 1.0f);

    if (! trace.isEmpty())
    {
        const auto stroke = [&] (float thickness, juce::Colour colour)
        {
            g.setColour (colour);
            g.strokePath (trace, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        };
        // Each wider stroke of the same path is fainter, so the glow fades outward from the 2 px
        // core.
        stroke (2.0f, traceColour);
        stroke (6.0f, traceColour.withAlpha ((juce::uint8) 0x33));
        stroke (14.0f, traceColour.withAlpha ((juce::uint8) 0x1a));
    }

    // The grid is drawn last, so its 1 px lines every 2 px cover the trace as well as the screen.
    g.setColour (KivColourUtils::scaled (backgroundColour, 0.9090909f).withAlpha ((juce::uint8) 0x4c));
    for (int y = 0; y < h; y += 2)
        g.fillRect (0, y, w, 1);
    for (int x = 0; x < w; x += 2)
        g.fillRect (x, 0, 1, h);
}
