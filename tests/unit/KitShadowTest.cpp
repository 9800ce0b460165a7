/*
 * Tests the stack blur and the two shadow painters that use it. applyStackBlur blurs
 * single-channel images in place; StackShadow draws glows and outer and inner shadows for paths,
 * and MelatoninShadow renders drop shadows and counts the blurs it has computed, which shows when
 * a mask is reused. Pixels are checked by alpha only, using helpers for a one-pixel impulse image,
 * a pixel-by-pixel comparison and the alpha centroid.
 */
#include "ui/kit/MelatoninShadow.h"
#include "ui/kit/StackShadow.h"

#include <gtest/gtest.h>

namespace
{
    // A cleared square single-channel image with one pixel set at its centre, the impulse the blur
    // tests spread; for size 41 the pixel sits at 20,20.
    juce::Image singlePixel (int size, juce::uint8 value = 255)
    {
        juce::Image image (juce::Image::SingleChannel, size, size, true);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        *data.getPixelPointer (size / 2, size / 2) = value;
        return image;
    }

    int alphaAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha();
    }

    // Compares alpha at every position of a, so b must be at least as large.
    bool sameBytes (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (alphaAt (a, x, y) != alphaAt (b, x, y))
                    return false;
        return true;
    }

    // Centre of mass of the alpha channel.
    juce::Point<float> centroid (const juce::Image& image)
    {
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = (double) alphaAt (image, x, y);
                sum += a;
                sx += a * x;
                sy += a * y;
            }
        // Returns -1,-1 for an image with no alpha at all, which the tests use to show that
        // nothing was drawn.
        return sum > 0 ? juce::Point<float> ((float) (sx / sum), (float) (sy / sum)) : juce::Point<float> (-1, -1);
    }
}

TEST (KitStackBlur, KeepsFlatAreasAndSpreadsAPointAsATriangle)
{
    // A 20 by 9 all-white image must stay 255 along its middle row, so the blur neither darkens
    // flat areas nor loses level at the edges.
    juce::Image white (juce::Image::SingleChannel, 20, 9, false);
    white.clear (white.getBounds(), juce::Colours::white);
    applyStackBlur (white, 6);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ (alphaAt (white, x, 4), 255);

    // One pixel blurred with radius 5 in a 41 px image centred at 20, far enough from the borders
    // that they cannot affect the spread.
    const int r = 5;
    auto point = singlePixel (41);
    applyStackBlur (point, r);
    const int c = 20;

    // Symmetric, falling off linearly per pass, zero beyond the radius.
    EXPECT_GT (alphaAt (point, c, c), alphaAt (point, c + 1, c));
    // Up to two pixels past the radius, values mirror about the centre on both axes and never rise
    // outward.
    for (int d = 1; d <= r + 2; ++d)
    {
        EXPECT_EQ (alphaAt (point, c - d, c), alphaAt (point, c + d, c)) << d;
        EXPECT_EQ (alphaAt (point, c, c - d), alphaAt (point, c, c + d)) << d;
        EXPECT_GE (alphaAt (point, c + d - 1, c), alphaAt (point, c + d, c)) << d;
    }
    // Six pixels out, one past the radius, nothing is left.
    EXPECT_EQ (alphaAt (point, c + r + 1, c), 0);

    // Weight sum (r + 1)^2 per pass: 255 * 1 / 36 * 6 / 36 ... the centre keeps
    // (r + 1)^2 / (r + 1)^4 of the energy in each direction.
    EXPECT_NEAR (alphaAt (point, c, c), 255.0 / ((r + 1) * (r + 1)), 1.0);
}

TEST (KitStackBlur, RadiusIsClampedTo2And254)
{
    const auto blurred = [] (unsigned int radius, int size)
    {
        auto image = singlePixel (size);
        applyStackBlur (image, radius);
        return image;
    };

    // Radii 0 and 1 give the same bytes as 2, and radius 3 differs, so the lower clamp is exactly
    // 2.
    EXPECT_TRUE (sameBytes (blurred (0, 15), blurred (2, 15)));
    EXPECT_TRUE (sameBytes (blurred (1, 15), blurred (2, 15)));
    EXPECT_FALSE (sameBytes (blurred (3, 15), blurred (2, 15)));

    // A single lit pixel at 300 in a 600 px row leaves room for a 254 px spread on both sides, so
    // equal results for 254 and 1000 show the upper clamp at 254.
    juce::Image wide (juce::Image::SingleChannel, 600, 1, true);
    {
        juce::Image::BitmapData data (wide, juce::Image::BitmapData::writeOnly);
        *data.getPixelPointer (300, 0) = 255;
    }
    auto a = wide.createCopy(), b = wide.createCopy();
    applyStackBlur (a, 254);
    applyStackBlur (b, 1000);
    EXPECT_TRUE (sameBytes (a, b));
}

TEST (KitStackShadow, GlowOfAStrokedPathReachesRadiusPlusHalfThickness)
{
    juce::Image canvas (juce::Image::ARGB, 100, 100, true);
    juce::Path line;
    line.startNewSubPath (20.0f, 50.0f);
    line.lineTo (80.0f, 50.0f);

    // A white glow with no offset reaching 6 px, drawn around the path stroked 2 px thick.
    StackShadow shadow { juce::Colours::white, {}, 6, 0 };
    {
        juce::Graphics g (canvas);
        shadow.drawForPath (g, line, 2.0f);
    }

    EXPECT_GT (alphaAt (canvas, 50, 50), 0);
    // The line covers rows 49 and 50; the glow reaches 6 rows past each.
    EXPECT_GT (alphaAt (canvas, 50, 43), 0);
    EXPECT_GT (alphaAt (canvas, 50, 56), 0);
    EXPECT_EQ (alphaAt (canvas, 50, 42), 0);
    EXPECT_EQ (alphaAt (canvas, 50, 57), 0);
    // A centroid at 49.5, midway between the two stroke rows, shows the glow spreads equally up
    // and down.
    EXPECT_NEAR (centroid (canvas).y, 49.5f, 0.3f);
}

TEST (KitStackShadow, ClippedAndTinyAreas)
{
    juce::Path box;
    box.addRectangle (30.0f, 30.0f, 20.0f, 20.0f);
    // A 20 px box whose shadow is offset 4 px down.
    StackShadow shadow { juce::Colours::white, { 0, 4 }, 4, 0 };

    // Nothing of the shadow lies in a clip far from the path.
    juce::Image far (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (far);
        // A 2 by 2 clip at 90,90 lies far beyond the box and its shadow, so the image must stay
        // empty.
        g.reduceClipRegion (90, 90, 2, 2);
        shadow.drawOuterShadowForPath (g, box);
    }
    EXPECT_EQ (centroid (far).x, -1.0f);

    // A clip through the shadow gives the same pixels there as an unclipped draw.
    juce::Image full (juce::Image::ARGB, 100, 100, true), clipped (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (full);
        shadow.drawOuterShadowForPath (g, box);
    }
    {
        juce::Graphics g (clipped);
        // The clip spans x 40 to 70 and y 20 to 60, across the box's right half and its shadow;
        // down column 45 it must match the unclipped draw within 2.
        g.reduceClipRegion (40, 20, 30, 40);
        shadow.drawOuterShadowForPath (g, box);
    }
    for (int y = 25; y < 60; y += 5)
        EXPECT_NEAR (alphaAt (clipped, 45, y), alphaAt (full, 45, y), 2) << y;
    // The box centre at 40 plus the 4 px offset puts the unclipped shadow's centroid at 44.
    EXPECT_NEAR (centroid (full).y, 44.0f, 0.6f);

    // The inner shadow stays inside the path.
    juce::Image inner (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (inner);
        // An inner shadow drawn from a temporary; one pixel inside the left edge has ink, while
        // two pixels outside has none.
        StackShadow { juce::Colours::white, {}, 3, 2 }.drawInnerShadowForPath (g, box);
    }
    EXPECT_GT (alphaAt (inner, 31, 40), 0);
    EXPECT_EQ (alphaAt (inner, 28, 40), 0);
}

TEST (KitDropShadow, FollowsTheTransformAndOffsetAndCachesPerShapeAndScale)
{
    // A black shadow of 6 px, offset 5 down; getNumBlurs counts how many masks have been blurred
    // so far.
    MelatoninShadow shadow { { juce::Colours::black, 6, { 0, 5 }, 0, false } };

    juce::Path box;
    box.addRectangle (20.0f, 20.0f, 20.0f, 10.0f);

    // Renders into a fresh 200 px image under a uniform scale, so the shadow must follow the
    // graphics transform.
    const auto renderAt = [&] (float scale)
    {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        shadow.render (g, box);
        return image;
    };

    const auto once = renderAt (1.0f);
    EXPECT_NEAR (centroid (once).x, 30.0f, 0.6f);
    EXPECT_NEAR (centroid (once).y, 30.0f, 0.6f); // box centre 25 + offset 5
    EXPECT_EQ (alphaAt (once, 150, 150), 0);

    // Doubling the scale moves the centroid to 60,60 and needs a second blur, one per scale.
    const auto twice = renderAt (2.0f);
    EXPECT_NEAR (centroid (twice).x, 60.0f, 1.0f);
    EXPECT_NEAR (centroid (twice).y, 60.0f, 1.0f);
    EXPECT_EQ (shadow.getNumBlurs(), 2);

    // The same shape elsewhere and at a known scale reuses its mask.
    {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        shadow.render (g, box);
        // The box moved by 100,60 at scale 1 draws a second shadow around 130,90 with no third
        // blur, since only its position changed.
        auto moved = box;
        moved.applyTransform (juce::AffineTransform::translation (100.0f, 60.0f));
        shadow.render (g, moved);
        EXPECT_EQ (shadow.getNumBlurs(), 2);
        EXPECT_GT (alphaAt (image, 130, 90), 100);
    }

    // A colour change needs no new blur.
    shadow.setColour (juce::Colours::red);
    // Rendering again after setColour keeps the count at 2, so the mask is reused across colour
    // changes.
    renderAt (1.0f);
    EXPECT_EQ (shadow.getNumBlurs(), 2);
}
