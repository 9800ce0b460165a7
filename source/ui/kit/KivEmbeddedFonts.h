#pragma once

#include <juce_graphics/juce_graphics.h>

/** The four typefaces compiled into the module, made once and shared while any
    look and feel of ours exists. Holding them here keeps them alive when
    JUCE's small typeface cache (ten entries) drops them, so a cache miss never
    parses a font file again. */
class KivEmbeddedFonts
{
public:
    KivEmbeddedFonts();

    juce::Typeface::Ptr robotoMedium, robotoBlack, oxaniumBold, oxaniumExtraBold;
};
