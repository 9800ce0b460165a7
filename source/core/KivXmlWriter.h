#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The one writer of the XML the plug-in hands out (host state, preset files,
    the default preset, the settings file): whatever it writes KivXmlReader
    reads back to the same tree.

    The layout is JUCE's (declaration, two-blank indent, attributes wrapped
    past 60 characters, the chosen line ends), but text goes out as UTF-8:
    JUCE's writer turns every character past ASCII into a reference of up to
    ten bytes, so a text the reader took could come back past its size limit.
    A character XML cannot carry at all (U+FFFE, U+FFFF, a surrogate: a file
    name may hold one) becomes U+FFFD, as the reader would refuse the whole
    document for it. Control characters are written as references, as JUCE
    writes them and our reader takes them. Safe on any thread. */
class KivXmlWriter
{
public:
    struct Format
    {
        bool declaration = true;
        const char* newLine = "\r\n"; // nullptr: the whole document on one line
        int lineWrapLength = 60;
    };

    /** The document as UTF-8 bytes. */
    static std::string write (const juce::XmlElement& document, const Format& format);
    static std::string write (const juce::XmlElement& document);

    /** `text` with every character XML cannot carry replaced by U+FFFD. */
    static juce::String clean (const juce::String& text);

    /** The largest document KivXmlReader reads, in bytes. */
    static size_t readableBytes();

    /** The words for a document of `bytes` that is not written because the
        reader would refuse it; `what` names it ("The preset", ...). */
    static juce::String tooLargeMessage (const juce::String& what, size_t bytes);

    /** Writes `document` whole (see KivDurableFile), or nothing and says why
        when it would be larger than the reader takes: the old file stays. */
    static juce::Result writeFile (const juce::File& target, const juce::XmlElement& document, const Format& format,
                                   bool waitForDisk = true);
};
