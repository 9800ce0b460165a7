#pragma once

#include <juce_core/juce_core.h>
#include <cstring>

/** Checks outside text before JUCE 7's XML reader sees it. That reader runs
    past the end of text that is not valid UTF-8, and loops forever on a
    processing instruction ("<?...?>") inside an element's content. Our
    documents never hold one after the leading declaration, so such text is
    refused. */
namespace KivXmlGuard
{
    inline bool isSafeToParse (const char* text, int length)
    {
        if (text == nullptr || length < 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
            return false;

        const auto s = juce::String::fromUTF8 (text, length);
        int start = 0;
        while (start < s.length() && juce::CharacterFunctions::isWhitespace (s[start]))
            ++start;

        if (s.substring (start, start + 2) == "<?")
        {
            const int close = s.indexOf (start + 2, "?>");
            if (close < 0)
                return false;
            start = close + 2;
        }

        return s.indexOf (start, "<?") < 0;
    }

    inline bool isSafeToParse (const juce::String& text)
    {
        // The raw bytes, up to the terminator: getNumBytesAsUTF8() re-encodes
        // and would hide a broken sequence.
        const auto* raw = text.toRawUTF8();
        return isSafeToParse (raw, (int) std::strlen (raw));
    }

    /** True when JUCE 7.0.5's XML reader, given exactly this string, nests no
        deeper than `maxDepth` elements, reads no document type, stays inside
        the text and comes to an end. Decided by reading the text with that
        reader's own rules (a stray quote or a comment inside a start tag is
        read as it reads them), never by an estimate; safe on a small stack. */
    bool readsSafely (const juce::String& text, int maxDepth);
}
