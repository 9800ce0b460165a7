#pragma once

#include <juce_graphics/juce_graphics.h>

class GalleryComponent;

/** Region checks on a rendered gallery: colours of the default scheme, the
    display's glow, the scope trace, the meter and the widgets' drawn states.
    Tolerant of text layout: no check depends on exact glyph pixels. */
namespace GalleryChecks
{
    /** Returns one line per failed check; empty when all pass. `shot` holds the
        gallery at scale 1 with its top-left corner at the image origin. */
    juce::StringArray run (const juce::Image& shot, GalleryComponent& gallery);

    juce::Colour averageColour (const juce::Image& image, juce::Rectangle<int> area);
    bool isNear (juce::Colour a, juce::Colour b, int tolerance);
}
