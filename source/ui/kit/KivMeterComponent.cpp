#include "ui/kit/KivMeterComponent.h"

KivMeterComponent::KivMeterComponent()
{
    setOpaque (true);
}

void KivMeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int m = margin;
    const int s = stereo ? 1 : 0;
    const int barH = stereo ? h / 2 : h;
    const int track = w - 2 * m;

    // A bar longer than its track is clipped by the bounds anyway; the limit
    // only keeps huge or non-finite levels from overflowing the length.
    const auto level = [] (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 4.0f, v) : 0.0f; };

    g.fillAll (juce::Colour (0xff232323));

    g.setColour (juce::Colour (0xff353535));
    g.fillRect (m, 0, track, barH - s);
    if (stereo)
        g.fillRect (m, barH + 1, track, barH - 1);

    g.setColour (juce::Colour (0xff999999));
    g.fillRect (m, 0, (int) std::floor (level (leftLevel) * (float) track), barH - s);
    if (stereo)
        g.fillRect (m, barH + 1, (int) std::floor (level (rightLevel) * (float) track), barH - 1);
}

void KivMeterComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}
