#include "GalleryChecks.h"

#include "GalleryComponent.h"
#include "ui/kit/KivColourUtils.h"

namespace GalleryChecks
{

juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return {};

    double r = 0, g = 0, b = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }

    const auto n = (double) area.getWidth() * area.getHeight();
    return juce::Colour ((juce::uint8) juce::roundToInt (r / n), (juce::uint8) juce::roundToInt (g / n),
                         (juce::uint8) juce::roundToInt (b / n));
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

namespace
{
    juce::String describe (juce::Colour c) { return c.toDisplayString (false); }

    struct Checker
    {
        const juce::Image& shot;
        juce::StringArray failures;

        void expectColour (const juce::String& what, juce::Rectangle<int> area, juce::Colour expected, int tolerance)
        {
            const auto actual = averageColour (shot, area);
            if (! isNear (actual, expected, tolerance))
                failures.add (what + ": " + describe (actual) + " where " + describe (expected) + " was expected");
        }

        void expect (bool condition, const juce::String& what)
        {
            if (! condition)
                failures.add (what);
        }

        int brightness (int x, int y) const
        {
            const auto c = shot.getPixelAt (x, y);
            return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
        }
    };

    void checkDisplay (Checker& c, GalleryComponent& gallery)
    {
        const auto d = gallery.display->getBounds();
        const auto screen = KivColourUtils::scaled (juce::Colour (GalleryComponent::schemeLcdBack), 0.9090909f);

        c.expectColour ("display surround", { d.getX(), d.getY(), d.getWidth(), 1 },
                        KivColourUtils::scaled (juce::Colour (GalleryComponent::schemeBackground), 0.625f), 3);
        c.expectColour ("display screen", { d.getX() + 6, d.getY() + 10, 20, 38 }, screen, 3);

        // The glow spreads a few pixels beyond the glyphs: left of the label's
        // first letter the screen is lifted towards the text colour, but stays
        // well below the text itself.
        const auto glow = averageColour (c.shot, { d.getX() + 195, d.getY() + 34, 5, 16 });
        c.expect (glow.getGreen() >= screen.getGreen() + 4 && glow.getGreen() < 200,
                  "display glow missing left of the label: " + describe (glow));

        int brightest = 0;
        for (int y = d.getY() + 28; y < d.getY() + 51; ++y)
            for (int x = d.getX() + 200; x < d.getX() + 320; ++x)
                brightest = juce::jmax (brightest, c.brightness (x, y));
        c.expect (brightest > 200, "display label text not drawn in the text colour");
    }

    void checkScope (Checker& c, GalleryComponent& gallery)
    {
        const auto s = gallery.scope->getBounds();
        int columnsWithTrace = 0, top = s.getBottom(), bottom = s.getY(), lastColumnRow = -1;
        for (int x = s.getX(); x < s.getRight(); ++x)
        {
            int bestRow = -1, best = 0;
            for (int y = s.getY(); y < s.getBottom(); ++y)
            {
                const auto p = c.shot.getPixelAt (x, y);
                const int score = p.getGreen() + p.getBlue() - 2 * p.getRed();
                if (p.getGreen() > 150 && p.getBlue() > 150 && score > best)
                {
                    best = score;
                    bestRow = y;
                }
            }

            if (bestRow >= 0)
            {
                ++columnsWithTrace;
                top = juce::jmin (top, bestRow);
                bottom = juce::jmax (bottom, bestRow);
                if (x == s.getRight() - 2)
                    lastColumnRow = bestRow - s.getY();
            }
        }

        c.expect (columnsWithTrace >= s.getWidth() * 9 / 10,
                  "scope trace covers only " + juce::String (columnsWithTrace) + " columns");
        c.expect (bottom - top >= s.getHeight() / 2, "scope trace is too flat");
        // The window ends at the last rising zero crossing: the trace ends at half height.
        c.expect (std::abs (lastColumnRow - s.getHeight() / 2) <= 6,
                  "scope trace does not end at the trigger crossing (row " + juce::String (lastColumnRow) + ")");
    }

    void checkMeter (Checker& c, GalleryComponent& gallery)
    {
        const auto m = gallery.meter->getBounds();
        const int upper = m.getY() + 3, lower = m.getY() + m.getHeight() / 2 + 4;
        const auto bar = juce::Colour (0xff999999), track = juce::Colour (0xff353535);
        const auto edge = [&] (float level) { return m.getX() + (int) (level * (float) m.getWidth()); };

        c.expectColour ("left meter bar", { edge (GalleryComponent::meterLeft) - 6, upper, 4, 2 }, bar, 4);
        c.expectColour ("left meter track", { edge (GalleryComponent::meterLeft) + 2, upper, 4, 2 }, track, 4);
        c.expectColour ("right meter bar", { edge (GalleryComponent::meterRight) - 6, lower, 4, 2 }, bar, 4);
        c.expectColour ("right meter track", { edge (GalleryComponent::meterRight) + 2, lower, 4, 2 }, track, 4);
    }
}

juce::StringArray run (const juce::Image& shot, GalleryComponent& gallery)
{
    Checker c { shot, {} };

    if (shot.getWidth() < GalleryComponent::width || shot.getHeight() < GalleryComponent::height)
    {
        c.failures.add ("image is " + juce::String (shot.getWidth()) + " x " + juce::String (shot.getHeight()));
        return c.failures;
    }

    c.expectColour ("gallery background", { 2, 2, 8, 8 }, juce::Colour (GalleryComponent::schemeBackground), 2);
    checkDisplay (c, gallery);
    checkScope (c, gallery);
    checkMeter (c, gallery);
    return c.failures;
}

} // namespace GalleryChecks
