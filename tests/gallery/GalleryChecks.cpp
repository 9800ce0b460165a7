/*
 * Checks a screenshot of the widget gallery by sampling pixel regions where each widget's layout
 * says its parts are drawn, and returns one message for each check that fails. run rejects an
 * image smaller than the gallery, checks the background, then passes one Checker through a
 * function per widget group. Each check records a failure and carries on, so a single run lists
 * every mismatch. Widget-local rectangles are moved into gallery coordinates by inGallery. Most
 * colour checks average a small region and allow a per-channel tolerance, so antialiasing and thin
 * overlaid lines do not decide the result alone.
 */
#include "GalleryChecks.h"

#include "GalleryComponent.h"
#include "ui/kit/KivColourUtils.h"

namespace GalleryChecks
{

// The area is clipped to the image first, so getPixelAt never reads outside it; an area that
// misses the image entirely returns a default colour rather than dividing by a zero pixel count.
juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return {};

    // Channels are summed as doubles and the result is built from red, green and blue only, so any
    // alpha in the image is ignored; two pixels with red 100 and 102 average to red 101.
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

// Each channel is compared on its own, inclusively, and alpha is not compared: with tolerance 3,
// (10, 20, 30) is near (13, 17, 30) but not near (14, 20, 30).
bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

namespace
{
    juce::String describe (juce::Colour c) { return c.toDisplayString (false); }

    // Holds a reference to the screenshot, so a Checker must not outlive the image it was given;
    // failures only grow.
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

        // The largest channel, 0 to 255, so bright text counts whatever its hue.
        int brightness (int x, int y) const
        {
            const auto c = shot.getPixelAt (x, y);
            return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
        }
    };

    void checkDisplay (Checker& c, GalleryComponent& gallery)
    {
        const auto d = gallery.display->getBounds();
        // The expected screen colour is the LCD back colour passed through KivColourUtils::scaled
        // with 0.9090909; the surround is checked on a 1-pixel row along the display's top edge.
        const auto screen = KivColourUtils::scaled (juce::Colour (GalleryComponent::schemeLcdBack), 0.9090909f);

        c.expectColour ("display surround", { d.getX(), d.getY(), d.getWidth(), 1 },
                        KivColourUtils::scaled (juce::Colour (GalleryComponent::schemeBackground), 0.625f), 3);
        c.expectColour ("display screen", { d.getX() + 6, d.getY() + 10, 20, 38 }, screen, 3);

        // The glow spreads a few pixels beyond the glyphs: left of the label's
        // first letter the screen is lifted towards the text colour, but stays
        // well below the text itself.
        const auto glow = averageColour (c.shot, { d.getX() + 195, d.getY() + 34, 5, 16 });
        // The 5 x 16 strip sits just left of the area scanned for the label, which starts at x +
        // 200: its green must be at least 4 above the screen yet under 200.
        c.expect (glow.getGreen() >= screen.getGreen() + 4 && glow.getGreen() < 200,
                  "display glow missing left of the label: " + describe (glow));

        // Any pixel in the label area whose brightest channel exceeds 200 counts as text drawn in
        // the text colour.
        int brightest = 0;
        for (int y = d.getY() + 28; y < d.getY() + 51; ++y)
            for (int x = d.getX() + 200; x < d.getX() + 320; ++x)
                brightest = juce::jmax (brightest, c.brightness (x, y));
        c.expect (brightest > 200, "display label text not drawn in the text colour");
    }

    void checkScope (Checker& c, GalleryComponent& gallery)
    {
        const auto s = gallery.scope->getBounds();
        // lastColumnRow stays -1 when the second-to-last column has no trace, and then the trigger
        // check below fails.
        int columnsWithTrace = 0, top = s.getBottom(), bottom = s.getY(), lastColumnRow = -1;
        for (int x = s.getX(); x < s.getRight(); ++x)
        {
            int bestRow = -1, best = 0;
            for (int y = s.getY(); y < s.getBottom(); ++y)
            {
                const auto p = c.shot.getPixelAt (x, y);
                // The score favours pixels whose green and blue outweigh red, and only pixels with
                // green and blue both above 150 are considered, so each column picks its most
                // strongly coloured trace pixel.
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

        // With integer arithmetic a 200-pixel-wide scope needs at least 180 columns with a trace;
        // the trace must also span at least half the height.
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
        // The left channel is sampled near the top and the right channel just below the middle;
        // edge maps a level from 0 to 1 onto x, so width 200 and level 0.5 put the edge at x +
        // 100, with the bar sampled at x + 94 to 97 and the track at x + 102 to 105.
        const int upper = m.getY() + 3, lower = m.getY() + m.getHeight() / 2 + 4;
        const auto bar = juce::Colour (0xff999999), track = juce::Colour (0xff353535);
        const auto edge = [&] (float level) { return m.getX() + (int) (level * (float) m.getWidth()); };

        c.expectColour ("left meter bar", { edge (GalleryComponent::meterLeft) - 6, upper, 4, 2 }, bar, 4);
        c.expectColour ("left meter track", { edge (GalleryComponent::meterLeft) + 2, upper, 4, 2 }, track, 4);
        c.expectColour ("right meter bar", { edge (GalleryComponent::meterRight) - 6, lower, 4, 2 }, bar, 4);
        c.expectColour ("right meter track", { edge (GalleryComponent::meterRight) + 2, lower, 4, 2 }, track, 4);
    }
}

namespace
{
    // Gives the opaque colour that colour drawn at alpha over base should produce, for checks of
    // translucent faces and marks.
    juce::Colour over (juce::uint32 base, juce::uint32 colour, int alpha)
    {
        return juce::Colour (base).overlaidWith (juce::Colour (colour).withAlpha ((juce::uint8) alpha));
    }

    juce::Rectangle<int> inGallery (juce::Component& widget, juce::Rectangle<int> local)
    {
        return local + widget.getPosition();
    }

    void checkFaders (Checker& c, GalleryComponent& gallery)
    {
        const auto lineOf = [] (ImageSlider& fader, double proportion)
        {
            // The thumb travels over height - 44 pixels with a 21-pixel top offset: a 244-pixel
            // fader at proportion 0.25 gives t = 150, so a 30 x 2 line at rows 171 and 172.
            const int t = (int) ((fader.getHeight() - 44) * (1.0 - proportion));
            return inGallery (fader, { fader.getWidth() / 2 - 15, t + 21, 30, 2 });
        };

        c.expectColour ("fader thumb line at a quarter", lineOf (gallery.fader, 0.25), gallery.fader.accentColour, 6);
        c.expectColour ("envelope fader line in the ENV 1 colour", lineOf (gallery.envelopeFader, 0.0),
                        juce::Colour (GalleryComponent::schemeEnv1).withSaturation (0.6f).withLightness (0.6f), 6);

        // Scale beside the faders: a brighter 2-px line on the top mark, a fainter one below.
        const int left = gallery.fader.getX() - 8;
        c.expectColour ("fader scale top mark", { left + 1, gallery.fader.getY() + 22, 5, 2 },
                        over (GalleryComponent::schemeBackground, GalleryComponent::schemeText, 0x80), 6);
        c.expectColour ("fader scale minor mark", { left + 1, gallery.fader.getY() + 22 + 31, 5, 1 },
                        over (GalleryComponent::schemeBackground, GalleryComponent::schemeText, 0x66), 6);
    }

    void checkSelectors (Checker& c, GalleryComponent& gallery)
    {
        struct Case { WaveformSlider* selector; int selected; const char* name; };
        for (auto s : { Case { &gallery.waveform, 1, "waveform" }, Case { &gallery.envelopeMode, 2, "envelope mode" },
                        Case { &gallery.vcaMode, 1, "VCA mode" }, Case { &gallery.lfoWave, 0, "LFO wave" } })
        {
            for (int j = 0; j < s.selector->getNumberOfPositions(); ++j)
            {
                // The band along the box's top edge, above the symbol's area.
                const auto box = inGallery (*s.selector, s.selector->getPositionBox (j).reduced (2, 1).withHeight (4));
                const auto level = averageColour (c.shot, box).getGreen();
                // A selected box must have green more than 50 above the faint box level and an
                // unselected one less than 40 above it, so a value between 40 and 50 fails either
                // way.
                const auto faint = over (GalleryComponent::schemeBackground, GalleryComponent::schemeText, 0x1a).getGreen();
                if (j == s.selected)
                    c.expect (level > faint + 50, juce::String (s.name) + " selected box is not lit");
                else
                    c.expect (level < faint + 40, juce::String (s.name) + " box " + juce::String (j) + " is lit");
            }
        }

        // The area under the waveform boxes must be plain background, with no fifth box drawn
        // there.
        c.expectColour ("empty fifth under the waveform boxes",
                        inGallery (gallery.waveform, { 4, 164, 42, 32 }), juce::Colour (GalleryComponent::schemeBackground), 2);
    }

    void checkKnobsAndSwitch (Checker& c, GalleryComponent& gallery)
    {
        // Pointer at 65 % of the radius, in the direction the value gives, and not opposite.
        const auto pointerCheck = [&c] (KivKnobComponent& knob, float angle, const char* name)
        {
            const auto centre = juce::Point<float> ((float) knob.getWidth() * 0.5f, (float) (knob.getHeight() / 2));
            const float distance = 0.65f * 0.33f * (float) juce::jmin (knob.getWidth(), knob.getHeight());
            const auto at = [&] (float a) { return (centre + juce::Point<float> (std::sin (a), -std::cos (a)) * distance).toInt() + knob.getPosition(); };
            const auto bright = averageColour (c.shot, juce::Rectangle<int> (3, 3).withCentre (at (angle)));
            const auto mirrored = averageColour (c.shot, juce::Rectangle<int> (3, 3).withCentre (at (-angle + juce::MathConstants<float>::pi)));
            c.expect (bright.getGreen() > 150, juce::String (name) + " pointer missing: " + describe (bright));
            c.expect (mirrored.getGreen() < 110, juce::String (name) + " pointer on the wrong side");
        };
        pointerCheck (gallery.knob, 0.0f, "continuous knob");
        pointerCheck (gallery.rangeKnob, 2.0933332f, "four-position knob");

        // Lights are 74 pixels apart starting at x = 30; light 2 must show lit orange and light 0
        // dark grey.
        const auto led = [&] (int i) { return inGallery (gallery.chorusSwitch, { 74 * i + 30, 10, 14, 2 }); };
        c.expectColour ("lit switch light", led (2), juce::Colour (0xffff5512), 12);
        c.expectColour ("dark switch light", led (0), juce::Colour (0xff444444), 6);
    }

    void checkWheelsComboAndButtons (Checker& c, GalleryComponent& gallery)
    {
        const auto accent = juce::Colour (0xff888888);
        c.expectColour ("pitch wheel thumb at the centre", inGallery (gallery.pitchWheel, { 6, 66, 18, 8 }), accent, 4);
        c.expectColour ("mod wheel thumb at the bottom", inGallery (gallery.modWheel, { 6, 129, 18, 6 }), accent, 4);
        // interpolatedWith at 0.8 moves 80 % of the way from the accent to the dark colour.
        c.expectColour ("mod wheel strip", inGallery (gallery.modWheel, { 6, 20, 18, 20 }),
                        accent.interpolatedWith (juce::Colour (0xff202022), 0.8f), 4);

        const auto& box = gallery.voices;
        c.expectColour ("combo box arrow", inGallery (gallery.voices, { box.getWidth() - 11, 12, 2, 3 }),
                        juce::Colour (GalleryComponent::schemeText), 12);

        const auto offFace = juce::Colour (0xffa0a0a0).interpolatedWith (juce::Colour (0xff1c1c1e), 0.8f);
        c.expectColour ("KivButton off face", inGallery (gallery.keyboardButton, { 1, 1, 6, 4 }), offFace, 3);
        c.expectColour ("text button on", inGallery (gallery.syncButton, { 1, 1, 6, 4 }),
                        over (GalleryComponent::schemeBackground, GalleryComponent::schemeText, 0x80), 4);
        c.expectColour ("styled text button off", inGallery (gallery.portaButton, { 1, 1, 6, 4 }),
                        over (GalleryComponent::schemeBackground, GalleryComponent::schemeText, 0x1a), 4);
        c.expectColour ("icon in its off tint", inGallery (gallery.iconButton, { 12, 12, 8, 8 }), juce::Colour (0xffaaaaaa), 6);
    }
}

juce::StringArray run (const juce::Image& shot, GalleryComponent& gallery)
{
    Checker c { shot, {} };

    // A smaller image would clip or miss the sampled regions, so its size is reported as the only
    // failure.
    if (shot.getWidth() < GalleryComponent::width || shot.getHeight() < GalleryComponent::height)
    {
        c.failures.add ("image is " + juce::String (shot.getWidth()) + " x " + juce::String (shot.getHeight()));
        return c.failures;
    }

    c.expectColour ("gallery background", { 2, 2, 8, 8 }, juce::Colour (GalleryComponent::schemeBackground), 2);
    checkDisplay (c, gallery);
    checkScope (c, gallery);
    checkMeter (c, gallery);
    checkFaders (c, gallery);
    checkSelectors (c, gallery);
    checkKnobsAndSwitch (c, gallery);
    checkWheelsComboAndButtons (c, gallery);
    return c.failures;
}

} // namespace GalleryChecks
