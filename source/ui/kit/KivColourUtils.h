#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KivColourUtils
{
    /** Red, green and blue multiplied by `factor` and truncated; alpha kept. */
    inline juce::Colour scaled (juce::Colour c, float factor)
    {
        auto channel = [factor] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0.0f, 255.0f, (float) v * factor); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    /** Each of red, green and blue c becomes 255 - (255 - c) / (1 + amount), truncated; alpha kept. */
    inline juce::Colour lightened (juce::Colour c, float amount)
    {
        const auto f = 1.0f / (1.0f + amount);
        auto channel = [f] (juce::uint8 v) { return (juce::uint8) (255.0f - f * (255.0f - (float) v)); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

    /** A panel's control accent for its scheme entry: HSB saturation 0.6, then HSL lightness 0.6. */
    inline juce::Colour accent (juce::Colour entry)
    {
        return entry.withSaturation (0.6f).withLightness (0.6f);
    }
}
