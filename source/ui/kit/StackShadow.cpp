/*
 * Blurs images in place with a stack blur and draws shadows with it. The shape is drawn in white
 * into a mask larger than its bounds by the blur margin and shifted by the offset. The mask is
 * blurred, then filled with the shadow colour where it lies. Outer shadows fill the path grown by
 * the spread; inner shadows stroke a shrunken outline and clip to the path.
 */
#include "ui/kit/StackShadow.h"

#include <array>
#include <functional>
#include <cmath>

namespace
{
    // The published Stack Blur tables: for each radius r, mul[r] / 2^shr[r]
    // is the reciprocal of the weight sum (r + 1)^2, rounded up.
    struct StackBlurTables
    {
        std::array<uint16_t, 255> mul {};
        std::array<uint8_t, 255> shr {};

        constexpr StackBlurTables()
        {
            for (uint32_t r = 0; r < 255; ++r)
            {
                const uint64_t sum = (r + 1) * (r + 1);
                uint8_t shift = 0;
                // Ends at the largest shift with 2^shift no more than 512 times the sum. For r =
                // 2: sum 9, shift 12 and mul = ceil(4096 / 9) = 456, so 456 / 4096 is just over
                // 1/9.
                while (((uint64_t) 1 << (shift + 1)) <= 512 * sum)
                    ++shift;
                shr[r] = shift;
                mul[r] = (uint16_t) ((((uint64_t) 1 << shift) + sum - 1) / sum);
            }
        }
    };

    constexpr StackBlurTables stackBlurTables;

    void stackBlurLine (uint8_t* data, int length, int stride, int r, std::vector<uint8_t>& stack)
    {
        // The stack holds the window's 2r + 1 pixels, weighted 1 up to r + 1 and back down,
        // summing to (r + 1)^2.
        const int div = 2 * r + 1;
        const uint32_t mul = stackBlurTables.mul[(size_t) r];
        const uint32_t shr = stackBlurTables.shr[(size_t) r];
        const int last = length - 1;

        stack.assign ((size_t) div, 0);
        uint32_t sum = 0, sumIn = 0, sumOut = 0;

        // Beyond either end the edge pixel repeats: the left half starts as copies of the first,
        // and the right half reads indices clamped to the last.
        const uint8_t first = data[0];
        for (int i = 0; i <= r; ++i)
        {
            stack[(size_t) i] = first;
            sum += first * (uint32_t) (i + 1);
            sumOut += first;
        }

        for (int i = 1; i <= r; ++i)
        {
            const uint8_t p = data[juce::jmin (i, last) * stride];
            stack[(size_t) (i + r)] = p;
            sum += p * (uint32_t) (r + 1 - i);
            sumIn += p;
        }

        int sp = r;
        for (int x = 0; x < length; ++x)
        {
            // Writing in place works because only pixels ahead of x are read from data; those
            // behind are kept in the stack.
            data[x * stride] = (uint8_t) ((sum * mul) >> shr);

            // Slides the window: the outgoing half leaves, the oldest entry is replaced by the
            // incoming pixel, and the new centre moves from the incoming sum to the outgoing one.
            sum -= sumOut;

            int start = sp + div - r;
            if (start >= div)
                start -= div;

            sumOut -= stack[(size_t) start];

            const uint8_t p = data[juce::jmin (x + r + 1, last) * stride];
            stack[(size_t) start] = p;
            sumIn += p;
            sum += sumIn;

            if (++sp >= div)
                sp = 0;

            const uint8_t centre = stack[(size_t) sp];
            sumOut += centre;
            sumIn -= centre;
        }
    }
}

void applyStackBlur (juce::Image& image, unsigned int radius)
{
    if (! image.isValid())
        return;

    // Clamped so the radius always indexes the tables.
    const int r = (int) juce::jlimit (2u, 254u, radius);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<uint8_t> stack;

    // Rows, then columns, give the two passes of the 2D blur, one byte per pixel at the image's
    // stride.
    for (int y = 0; y < data.height; ++y)
        stackBlurLine (data.getLinePointer (y), data.width, data.pixelStride, r, stack);

    for (int x = 0; x < data.width; ++x)
        stackBlurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, r, stack);
}

juce::Rectangle<int> StackShadow::getShadowArea (juce::Graphics& g, const juce::Path& path) const
{
    const auto bounds = path.getBounds();
    const auto margin = (int) radius + 1;

    const auto area = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (bounds.getX()),
                                                               (int) std::floor (bounds.getY()),
                                                               (int) std::ceil (bounds.getRight()),
                                                               (int) std::ceil (bounds.getBottom()))
                          .translated (offset.x, offset.y)
                          .expanded (margin);

    // Grows the clip by the same margin so blur from just outside it still reaches in.
    return area.getIntersection (g.getClipBounds().expanded (margin));
}

juce::Image StackShadow::makeBlurredMask (juce::Graphics& g, const juce::Path& path, juce::Rectangle<int>& area,
                                          const std::function<void (juce::Graphics&, juce::AffineTransform)>& drawShape) const
{
    area = getShadowArea (g, path);
    // Two pixels or fewer on a side gives an invalid image, which each caller checks.
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return {};

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    {
        // The inner block ends the mask's drawing context before the blur reads its pixels.
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        drawShape (mg, juce::AffineTransform::translation ((float) (offset.x - area.getX()), (float) (offset.y - area.getY())));
    }

    applyStackBlur (mask, radius);
    return mask;
}

juce::AffineTransform StackShadow::spreadAbout (juce::AffineTransform toMask, const juce::Path& path,
                                               juce::Rectangle<int> area, float direction) const
{
    const auto b = path.getBounds();
    const auto w = juce::jmax (1.0f, std::ceil (b.getRight()) - std::floor (b.getX()));
    const auto h = juce::jmax (1.0f, std::ceil (b.getBottom()) - std::floor (b.getY()));

    // Scales by 1 ± spread / size: with spread 4, a path 100 px wide becomes 104 px for direction
    // 1 and 96 px for -1.
    return toMask.scaled (1.0f + direction * (float) spread / w, 1.0f + direction * (float) spread / h,
                          (float) area.getX() + (float) area.getWidth() * 0.5f,
                          (float) area.getY() + (float) area.getHeight() * 0.5f);
}

void StackShadow::drawForPath (juce::Graphics& g, const juce::Path& path, float thickness) const
{
    juce::Rectangle<int> area;
    const auto mask = makeBlurredMask (g, path, area, [&] (juce::Graphics& mg, juce::AffineTransform toMask)
    {
        mg.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toMask);
    });

    if (! mask.isValid())
        return;

    g.setColour (colour);
    // The true fills the mask's alpha with the current colour.
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

void StackShadow::drawOuterShadowForPath (juce::Graphics& g, const juce::Path& path) const
{
    juce::Rectangle<int> area;
    const auto mask = makeBlurredMask (g, path, area, [&] (juce::Graphics& mg, juce::AffineTransform toMask)
    {
        mg.fillPath (path, spreadAbout (toMask, path, area, 1.0f));
    });

    if (! mask.isValid())
        return;

    g.setColour (colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

void StackShadow::drawInnerShadowForPath (juce::Graphics& g, const juce::Path& path) const
{
    juce::Rectangle<int> area;
    const auto mask = makeBlurredMask (g, path, area, [&] (juce::Graphics& mg, juce::AffineTransform toMask)
    {
        mg.strokePath (path, juce::PathStrokeType (2.0f * (float) spread + 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                       spreadAbout (toMask, path, area, -1.0f));
    });

    if (! mask.isValid())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // Only the blur inside the shape shows; the saved state restores the clip afterwards.
    g.reduceClipRegion (path);
    g.setColour (colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

void StackShadow::drawForImage (juce::Image& image) const
{
    if (image.isValid())
        applyStackBlur (image, radius);
}
