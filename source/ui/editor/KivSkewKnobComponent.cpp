/*
 * Draws the pressure-skew knob as the usual MPE knob with a small filled graph of the skew curve
 * on top. The static curve() maps the knob value to a shape, and paint() samples it once per pixel
 * column.
 */
#include "ui/editor/KivSkewKnobComponent.h"

#include "ui/editor/MpeColors.h"

KivSkewKnobComponent::KivSkewKnobComponent (juce::String text)
    : KivMpeSliderComponent (std::move (text))
{
}

KivSkewKnobComponent::~KivSkewKnobComponent() = default;

float KivSkewKnobComponent::curve (float t, float s) noexcept
{
    if (s <= 0.5f)
        return t * (s + (0.5f - s) * t);

    return (1.0f - s) * t + (s - 0.5f) * (1.0f - (1.0f - t) * (1.0f - t));
}

void KivSkewKnobComponent::paint (juce::Graphics& g)
{
    KivMpeSliderComponent::paint (g);

    const int w = getWidth(), h = getHeight();
    const float m = (float) juce::jmin (w, h);
    const int x0 = (int) (((float) w - 0.64f * m) / 2.0f - 2.0f);
    const int y0 = (int) ((float) (w / 2) - 2.0f - 0.32f * m);
    const int side = w - 2 * x0;
    const int hgt = (int) (0.88f * (float) side);
    if (side <= 0 || hgt <= 0)
        return;

    g.setColour (MpeColors::ButtonBackground);
    g.fillRect (x0 - 1, y0 - 1, side + 2, hgt + 2);

    const float s = (float) getValue();
    juce::Path path;
    path.startNewSubPath ((float) x0, (float) (y0 + hgt));
    for (int i = 0; i < side; ++i)
    {
        const float f = curve ((float) i / (float) side, s);
        // f never exceeds 0.5, so the doubled height keeps the top of the curve at y0.
        path.lineTo ((float) (x0 + i), (float) (y0 + hgt) - 2.0f * (float) hgt * f);
    }
    g.setColour (MpeColors::Text);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The last sample sits at x0 + side - 1. This closes the stroked line along the baseline so
    // that the same path can be reused as a filled area.
    path.lineTo ((float) (x0 + side), (float) (y0 + hgt));
    path.closeSubPath();
    g.setColour (MpeColors::Text.withAlpha ((juce::uint8) 0x33));
    g.fillPath (path);
}
