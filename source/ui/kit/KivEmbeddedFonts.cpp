/*
 * Loads the embedded font files as JUCE typefaces and records each face's line height per em, read
 * straight from the file's own tables and keyed by face name and style. makeFace adds to a locked
 * table shared by all instances, and heightPerEm looks faces up in it later, from any thread. The
 * parser reads big-endian values with bounds checks, so short or foreign data yields 0 instead of
 * reading past the buffer.
 */
#include "ui/kit/KivEmbeddedFonts.h"

// Written by the build from the fonts, icons and noise texture (resources/Resources.cmake).
#include <BinaryData.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    struct FaceMetrics
    {
        juce::String name, style;
        float heightPerEm;
    };

    // Every embedded face ever loaded; the data never changes while the module is loaded.
    juce::SpinLock faceMetricsLock;
    // The table is built on first use and never shrinks; it is only reached with faceMetricsLock
    // held.
    std::vector<FaceMetrics>& faceMetrics()
    {
        static std::vector<FaceMetrics> table;
        return table;
    }

    juce::Typeface::Ptr makeFace (const char* data, int size)
    {
        auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        // A face that fails to load comes back as null and gets no table entry.
        if (face == nullptr)
            return face;

        const FaceMetrics metrics { face->getName(), face->getStyle(),
                                    KivEmbeddedFonts::heightPerEmOfFontData (data, (size_t) size) };
        const juce::SpinLock::ScopedLockType lock (faceMetricsLock);
        auto& table = faceMetrics();
        const bool known = std::any_of (table.begin(), table.end(), [&] (const FaceMetrics& m)
                                        { return m.name == metrics.name && m.style == metrics.style; });
        // A name and style already in the table keep their first entry, so a later instance
        // loading the same fonts adds nothing.
        if (! known)
            table.push_back (metrics);
        return face;
    }
}

KivEmbeddedFonts::KivEmbeddedFonts()
    : robotoMedium (makeFace (BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize)),
      robotoBlack (makeFace (BinaryData::RobotoBlack_ttf, BinaryData::RobotoBlack_ttfSize)),
      oxaniumBold (makeFace (BinaryData::OxaniumBold_ttf, BinaryData::OxaniumBold_ttfSize)),
      oxaniumExtraBold (makeFace (BinaryData::OxaniumExtraBold_ttf, BinaryData::OxaniumExtraBold_ttfSize))
{
}

float KivEmbeddedFonts::heightPerEm (const juce::Typeface* typeface)
{
    if (typeface == nullptr)
        return 0.0f;

    const juce::SpinLock::ScopedLockType lock (faceMetricsLock);
    for (const auto& m : faceMetrics())
        if (m.name == typeface->getName() && m.style == typeface->getStyle())
            return m.heightPerEm;
    return 0.0f;
}

float KivEmbeddedFonts::heightPerEmOfFontData (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr)
        return 0.0f;

    // u16 gives -1 past the end; s16 turns that into 0 and reads two's complement, so 0xFFF0 gives
    // -16; u32 gives 0 past the end.
    const auto u16 = [&] (size_t at) -> int
    { return at + 2 <= size ? (int) ((bytes[at] << 8) | bytes[at + 1]) : -1; };
    const auto s16 = [&] (size_t at) -> int
    { const int v = u16 (at); return v < 0 ? 0 : (v >= 0x8000 ? v - 0x10000 : v); };
    const auto u32 = [&] (size_t at) -> size_t
    {
        return at + 4 <= size ? ((size_t) bytes[at] << 24) | ((size_t) bytes[at + 1] << 16) | ((size_t) bytes[at + 2] << 8) | bytes[at + 3]
                              : 0;
    };

    // The table directory: tag, checksum, offset, length per table.
    const int numTables = u16 (4);
    const auto table = [&] (const char* tag, size_t minLength) -> size_t
    {
        // A file too short to hold the count gives -1 tables, so this search finds nothing.
        for (int i = 0; i < numTables; ++i)
        {
            const size_t record = 12 + 16 * (size_t) i;
            if (record + 16 > size)
                return 0;
            if (std::memcmp (bytes + record, tag, 4) == 0)
            {
                const auto offset = u32 (record + 8);
                const auto length = u32 (record + 12);
                // A table counts only when its offset is set and the file holds at least minLength
                // bytes of it, so every field read below lies inside the buffer.
                return offset > 0 && length >= minLength && offset + minLength <= size ? offset : 0;
            }
        }
        return 0;
    };

    const auto head = table ("head", 54);
    const auto hhea = table ("hhea", 36);
    if (head == 0 || hhea == 0)
        return 0.0f;

    // Zero or missing units per em would divide by zero, so they yield 0.
    const int unitsPerEm = u16 (head + 18);
    if (unitsPerEm <= 0)
        return 0.0f;

    int ascender = s16 (hhea + 4), descender = s16 (hhea + 6);
    if (ascender == 0 && descender == 0)
    {
        if (const auto os2 = table ("OS/2", 78))
        {
            ascender = s16 (os2 + 68);
            descender = s16 (os2 + 70);
            if (ascender == 0 && descender == 0)
            {
                // The Windows descent is stored as a positive number, hence the minus.
                ascender = u16 (os2 + 74);
                descender = -u16 (os2 + 76);
            }
        }
    }

    const int height = ascender - descender;
    // For example, 2048 units per em with ascender 1900 and descender -500 gives 2400 / 2048 ≈
    // 1.17.
    return height > 0 ? (float) height / (float) unitsPerEm : 0.0f;
}
