#pragma once

#include <juce_graphics/juce_graphics.h>

/** The four typefaces compiled into the module, made once and shared while any
    look and feel of ours exists. Holding them here keeps them alive when
    JUCE's small typeface cache (ten entries) drops them, so a cache miss never
    parses a font file again.

    It also knows each face's line height per em, which JUCE 7 does not expose
    on Linux: a font size in points is the em size, and JUCE's height there is
    ascent + descent (see KivLookAndFeelBase::withPointHeight). Faces are
    known by name and style, since JUCE's typeface cache may hand out the faces
    of an earlier instance; that table is locked, so any thread may ask. */
class KivEmbeddedFonts
{
public:
    KivEmbeddedFonts();

    juce::Typeface::Ptr robotoMedium, robotoBlack, oxaniumBold, oxaniumExtraBold;

    /** JUCE height per em of a typeface with the name and style of one of the
        embedded faces (once they were loaded); 0 for any other typeface. */
    static float heightPerEm (const juce::Typeface* typeface);

    /** (ascender - descender) / units per em of a TrueType or OpenType font file,
        as FreeType reads them (hhea, else OS/2 typographic, else OS/2 Windows
        metrics); 0 when the data is not such a font. */
    static float heightPerEmOfFontData (const void* data, size_t size);

private:
    JUCE_DECLARE_NON_COPYABLE (KivEmbeddedFonts)
};
