/*
 * Draws blurred shadows of paths and text under whatever the caller paints next, one pass per
 * layer. Each layer's mask is the shape drawn white into a single-channel image with a margin,
 * grown, shrunk or inverted by spread and the inner flag, then blurred by three box passes per
 * axis. render moves the path so its bounds start at the origin, so the same shape anywhere shares
 * a mask. getMask keeps each layer's masks keyed by that shape and physical scale, most recent
 * first. render then tints the mask with the layer's colour and draws it back at logical size.
 */
#include "platform/melatonin/DropShadow.h"

#include <cmath>

namespace melatonin
{

namespace
{
    constexpr int maxMaskSide = 8192;

    // Half-width of each of the three box passes for a blur radius: the three
    // passes together give a Gaussian whose sigma is half the radius.
    int boxHalfWidthFor (float radius)
    {
        // For example, radius 8 gives sigma 4 and (sqrt(65) - 1) / 2 = 3.53, so a half-width of 4
        // and boxes 9 pixels wide; any positive radius gets at least 1.
        if (radius <= 0.0f)
            return 0;

        const auto sigma = radius * 0.5f;
        return juce::jmax (1, juce::roundToInt ((std::sqrt (1.0f + 4.0f * sigma * sigma) - 1.0f) * 0.5f));
    }

    // Reads come from a copy in scratch, because the line is overwritten as the window slides.
    // With stride set to lineStride the same code blurs a column.
    void boxBlurLine (uint8_t* data, int length, int stride, int halfWidth, std::vector<uint8_t>& scratch)
    {
        scratch.resize ((size_t) length);
        for (int i = 0; i < length; ++i)
            scratch[(size_t) i] = data[i * stride];

        const int window = 2 * halfWidth + 1;
        int sum = 0;

        // Outside the line counts as empty: the masks carry a clear margin.
        for (int i = 0; i <= halfWidth && i < length; ++i)
            sum += scratch[(size_t) i];

        for (int i = 0; i < length; ++i)
        {
            // The sum is divided with rounding: half-width 1 on [0, 255, 0] gives (255 + 1) / 3 =
            // 85 at the first pixel.
            data[i * stride] = (uint8_t) ((sum + window / 2) / window);

            const int enter = i + halfWidth + 1;
            const int leave = i - halfWidth;
            if (enter < length) sum += scratch[(size_t) enter];
            if (leave >= 0)     sum -= scratch[(size_t) leave];
        }
    }
}

DropShadow::DropShadow (ShadowParameters layer)
{
    layers.push_back ({ layer, {} });
}

DropShadow::DropShadow (std::initializer_list<ShadowParameters> list)
{
    for (const auto& layer : list)
        layers.push_back ({ layer, {} });
}

DropShadow::DropShadow (const std::vector<ShadowParameters>& list)
{
    for (const auto& layer : list)
        layers.push_back ({ layer, {} });
}

DropShadow::DropShadow (juce::Colour colour, int radius, juce::Point<int> offset, int spread)
    : DropShadow (ShadowParameters { colour, radius, offset, spread, false })
{
}

void DropShadow::setColour (juce::Colour colour, size_t layerIndex)
{
    if (layerIndex < layers.size())
        layers[layerIndex].parameters.colour = colour;
}

void DropShadow::blurSingleChannel (juce::Image& image, float radius)
{
    const int halfWidth = boxHalfWidthFor (radius);
    if (! image.isValid() || halfWidth <= 0)
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<uint8_t> scratch;

    // The three horizontal passes all finish before the vertical ones start.
    for (int pass = 0; pass < 3; ++pass)
        for (int y = 0; y < data.height; ++y)
            boxBlurLine (data.getLinePointer (y), data.width, data.pixelStride, halfWidth, scratch);

    for (int pass = 0; pass < 3; ++pass)
        for (int x = 0; x < data.width; ++x)
            boxBlurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, halfWidth, scratch);
}

DropShadow::CachedMask DropShadow::makeMask (const ShadowParameters& p, const juce::Path& normalised, float scale)
{
    CachedMask result { normalised, scale, {}, {} };

    const float radius = (float) juce::jmax (0, p.radius) * scale;
    const float spread = (float) p.spread * scale;
    // Each box pass can spread ink halfWidth pixels outward, so three passes need 3 * halfWidth,
    // plus the spread and two spare pixels. For example, radius 4 at scale 2 gives half-width 4
    // and a margin of 14.
    const int margin = 3 * boxHalfWidthFor (radius) + 2 + (int) std::ceil (std::abs (spread));

    auto shape = normalised;
    shape.applyTransform (juce::AffineTransform::scale (scale));
    const auto bounds = shape.getBounds();

    const int width = (int) std::ceil (bounds.getRight()) + 2 * margin;
    const int height = (int) std::ceil (bounds.getBottom()) + 2 * margin;
    // A mask this large or empty comes back without an image. getMask still caches it, so the
    // shape is not tried again, and render skips it.
    if (width <= 0 || height <= 0 || width > maxMaskSide || height > maxMaskSide)
        return result;

    shape.applyTransform (juce::AffineTransform::translation ((float) margin, (float) margin));

    juce::Image mask (juce::Image::SingleChannel, width, height, true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);

        if (p.inner)
        {
            // The inner shadow is the blurred outside of the shape, later clipped to it.
            juce::Path outside;
            outside.addRectangle (mask.getBounds().toFloat());
            outside.addPath (shape);
            // Even-odd filling of the rectangle and the shape paints everything outside the shape.
            outside.setUsingNonZeroWinding (false);
            mg.fillPath (outside);
            if (spread > 0.0f)
                mg.strokePath (shape, juce::PathStrokeType (2.0f * spread));
        }
        else if (spread >= 0.0f)
        {
            mg.fillPath (shape);
            if (spread > 0.0f)
                mg.strokePath (shape, juce::PathStrokeType (2.0f * spread, juce::PathStrokeType::curved));
        }
        else
        {
            const auto b = shape.getBounds();
            // Shrinks each side by the spread about the centre: 100 pixels wide with spread -5
            // gives 1 - 10 / 100 = 0.9, so 90 pixels.
            const auto sx = juce::jmax (0.0f, 1.0f + 2.0f * spread / juce::jmax (1.0f, b.getWidth()));
            const auto sy = juce::jmax (0.0f, 1.0f + 2.0f * spread / juce::jmax (1.0f, b.getHeight()));
            mg.fillPath (shape, juce::AffineTransform::scale (sx, sy, b.getCentreX(), b.getCentreY()));
        }
    }

    blurSingleChannel (mask, radius);
    ++numBlurs;

    result.mask = mask;
    // Puts the mask's top-left corner back in logical pixels, the margin before the shape's
    // bounds.
    result.origin = { -(float) margin / scale, -(float) margin / scale };
    return result;
}

const DropShadow::CachedMask& DropShadow::getMask (Layer& layer, const juce::Path& normalised, float scale)
{
    for (auto it = layer.cache.begin(); it != layer.cache.end(); ++it)
    {
        // Needs an exact match of the scale as well as the path, so a context at another scale
        // blurs its own mask.
        if (it->scale == scale && it->shape == normalised)
        {
            // The hit moves to the front without copying, so the entry least recently used stays
            // at the back for eviction.
            layer.cache.splice (layer.cache.begin(), layer.cache, it);
            return layer.cache.front();
        }
    }

    layer.cache.push_front (makeMask (layer.parameters, normalised, scale));
    if (layer.cache.size() > maxCachedShapes)
        layer.cache.pop_back();

    return layer.cache.front();
}

void DropShadow::render (juce::Graphics& g, const juce::Path& path)
{
    if (path.isEmpty() || layers.empty())
        return;

    // The scale is clamped to 0.01–16, which keeps the mask size and the 1 / scale placement
    // finite.
    const float scale = juce::jlimit (0.01f, 16.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto bounds = path.getBounds();
    auto normalised = path;
    normalised.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY()));

    juce::Graphics::ScopedSaveState saved (g);

    for (auto& layer : layers)
    {
        const auto& p = layer.parameters;
        if (p.colour.isTransparent())
            continue;

        const auto& cached = getMask (layer, normalised, scale);
        if (! cached.mask.isValid())
            continue;

        const auto at = bounds.getTopLeft() + p.offset.toFloat() + cached.origin;
        // Scales the mask from physical pixels down to logical ones, then moves it to the shape
        // plus the offset and origin.
        const auto placement = juce::AffineTransform::scale (1.0f / scale).translated (at);

        if (p.inner)
        {
            juce::Graphics::ScopedSaveState clipped (g);
            g.reduceClipRegion (path);
            g.setColour (p.colour);
            // Clipped to the path, so only the blur that falls inside the shape shows.
            g.drawImageTransformed (cached.mask, placement, true);
        }
        else
        {
            g.setColour (p.colour);
            g.drawImageTransformed (cached.mask, placement, true);
        }
    }
}

void DropShadow::render (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                         juce::Justification justification)
{
    if (text.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // The text is laid out from 0, 0 and cut to the area's width, then justify places it within
    // the area.
    glyphs.addCurtailedLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f, area.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(),
                          area.getWidth(), area.getHeight(), justification);

    juce::Path outline;
    glyphs.createPath (outline);
    render (g, outline);
}

} // namespace melatonin
