#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Blurs a single-channel image in place with the integer Stack Blur; radii
    below 2 blur as 2, above 254 as 254. */
void applyStackBlur (juce::Image& image, unsigned int radius);

/** Uncached shadow of a path: the shape is drawn into an 8-bit mask no larger
    than the clip plus the blur margin, stack-blurred, and the colour filled
    through it. */
class StackShadow
{
public:
    StackShadow (juce::Colour colourToUse, juce::Point<int> offsetToUse, unsigned int radiusToUse, int spreadToUse)
        : colour (colourToUse), offset (offsetToUse), radius (radiusToUse), spread (spreadToUse) {}

    virtual void drawOuterShadowForPath (juce::Graphics& g, const juce::Path& path) const;
    virtual void drawInnerShadowForPath (juce::Graphics& g, const juce::Path& path) const;
    /** The glow of the path's outline stroked at `thickness`; leaves the
        context's colour at the shadow colour. */
    virtual void drawForPath (juce::Graphics& g, const juce::Path& path, float thickness) const;
    virtual void drawForImage (juce::Image& image) const;

    juce::Colour colour;
    juce::Point<int> offset;
    unsigned int radius = 0;
    int spread = 0;

private:
    juce::Rectangle<int> getShadowArea (juce::Graphics& g, const juce::Path& path) const;
    juce::Image makeBlurredMask (juce::Graphics& g, const juce::Path& path, juce::Rectangle<int>& area,
                                 const std::function<void (juce::Graphics&, juce::AffineTransform)>& drawShape) const;
    juce::AffineTransform spreadAbout (juce::AffineTransform toMask, const juce::Path& path,
                                       juce::Rectangle<int> area, float direction) const;
};
