#pragma once

// Our own cached drop-shadow layer for JUCE paths and text. It takes the
// place of the melatonin blur kit: shadows are described by layers of colour,
// blur radius, offset and spread (outer, or inner when asked), rendered under
// the shape that the caller draws next. Rendering honours the Graphics
// transform (the editor is scaled as a whole) and works on any context,
// including one that draws into an Image. The blurred mask of each shape is
// cached per layer, keyed by the shape (moved to the origin) and the physical
// scale, so repainting the same shape at any position does not blur again.

#include <juce_graphics/juce_graphics.h>

#include <list>
#include <vector>

namespace melatonin
{

/** One shadow layer. Radius is the blur radius in logical pixels; spread grows
    (or, when negative, shrinks) the shape before blurring. */
struct ShadowParameters
{
    juce::Colour colour {};
    int radius = 1;
    juce::Point<int> offset {};
    int spread = 0;
    bool inner = false;
};

class DropShadow
{
public:
    DropShadow() = default;
    DropShadow (ShadowParameters layer);
    DropShadow (std::initializer_list<ShadowParameters> layers);
    DropShadow (const std::vector<ShadowParameters>& layers);
    DropShadow (juce::Colour colour, int radius, juce::Point<int> offset = {}, int spread = 0);
    virtual ~DropShadow() = default;

    /** Draws the shadow of the filled path. */
    void render (juce::Graphics& g, const juce::Path& path);

    /** Draws the shadow of `text`'s glyphs, set in the context's current font,
        laid out on one line in `area` with the justification, as drawText does. */
    void render (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification);

    /** Changes a layer's colour; the cached masks stay valid. */
    void setColour (juce::Colour colour, size_t layerIndex = 0);

    size_t getNumLayers() const noexcept { return layers.size(); }
    const ShadowParameters& getLayer (size_t index) const { return layers[index].parameters; }

    /** How many masks were blurred since construction (the cache's misses). */
    int getNumBlurs() const noexcept { return numBlurs; }

    /** Blurs a single-channel image in place with three box passes that
        approximate a Gaussian of the given radius (in pixels). */
    static void blurSingleChannel (juce::Image& image, float radius);

private:
    struct CachedMask
    {
        juce::Path shape;           // the shape moved so its bounds start at the origin
        float scale = 1.0f;
        juce::Image mask;           // blurred, in physical pixels
        juce::Point<float> origin;  // logical position of the mask relative to the shape's bounds
    };

    struct Layer
    {
        ShadowParameters parameters;
        std::list<CachedMask> cache; // most recent first
    };

    const CachedMask& getMask (Layer& layer, const juce::Path& normalised, float scale);
    CachedMask makeMask (const ShadowParameters& p, const juce::Path& normalised, float scale);

    static constexpr size_t maxCachedShapes = 8;

    std::vector<Layer> layers;
    int numBlurs = 0;
};

} // namespace melatonin
