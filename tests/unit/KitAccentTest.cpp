// Colours the editor writes into kit widgets when it applies a colour scheme.

#include "ui/kit/KivButtonToggleSlider.h"
#include "ui/kit/KivLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // Counts pixels whose red, green and blue each lie within 7 of the colour; alpha is ignored.
    int pixelsNear (const juce::Image& image, juce::Colour colour)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (std::abs (c.getRed() - colour.getRed()) < 8 && std::abs (c.getGreen() - colour.getGreen()) < 8
                    && std::abs (c.getBlue() - colour.getBlue()) < 8)
                    ++count;
            }
        return count;
    }
}

TEST (KitAccent, ToggleSliderPaintsWithTheAccentSetLater)
{
    KivLookAndFeel laf;
    // Built with a different accent, so no green can show before it is set.
    KivButtonToggleSlider slider ({ "OFF", "I", "II" }, juce::Colour (0xff772815));
    slider.setLookAndFeel (&laf);
    slider.setRange (0.0, 2.0, 1.0);
    slider.setValue (1.0, juce::dontSendNotification);

    const juce::Colour green (0xff20c020);
    EXPECT_EQ (pixelsNear (slider.createComponentSnapshot (slider.getLocalBounds()), green), 0);

    // An accent set after construction must reach the next paint.
    slider.setAccentColour (green);
    EXPECT_EQ (slider.getAccentColour(), green);
    // More than 20 near-green pixels show it was painted.
    EXPECT_GT (pixelsNear (slider.createComponentSnapshot (slider.getLocalBounds()), green), 20);
    // Detaches the look and feel before the test's objects are destroyed.
    slider.setLookAndFeel (nullptr);
}
