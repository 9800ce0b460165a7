#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The one reader of XML that comes from outside the process: preset files,
    host state, the settings file and the values kept in it. Expat reads the
    text in one pass, without recursion and in time linear in its length; the
    limits below are checked as it reads, and the element tree is built from its
    events, again without recursion, so any text is safe on a host thread's
    small stack. JUCE's own reader never sees such text.

    The tree is the one JUCE's reader builds from the same well-formed text:
    attributes in document order with their values as written (no whitespace
    folded), character references to control characters (which JUCE's writer
    produces and XML 1.0 forbids) read as those characters, whitespace-only
    text left out, a CDATA section as a text element of its own. Text that is
    not well-formed XML, declares a document type or passes a limit gives no
    tree at all. Safe on any thread. */
class KivXmlReader
{
public:
    struct Limits
    {
        size_t maxBytes = 1 << 20;
        int maxDepth = 64;                    // elements open at once
        int maxAttributes = 256;              // on one element
        size_t maxAttributeBytes = 1 << 20;   // one value, as written: a preset's texts may fill the file
        int maxAttributeNames = 4096;         // different names in one document
    };

    /** The root element, or null (see above). The text ends at `length` or at
        its first zero byte, where a JUCE string of it would end. */
    static std::unique_ptr<juce::XmlElement> parse (const char* text, size_t length, const Limits& limits);

    /** The same, and when no tree results, why, in words for the user who
        may mend the file by hand: what was wrong and where ("line 3,
        column 17: not well-formed (invalid token)"). */
    static std::unique_ptr<juce::XmlElement> parse (const char* text, size_t length, const Limits& limits,
                                                    juce::String& problem);
    static std::unique_ptr<juce::XmlElement> parse (const char* text, size_t length);

    /** The same for text in a JUCE string. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
};
