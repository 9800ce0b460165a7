#pragma once

#include <juce_core/juce_core.h>

class KivCore;

/** The preset document: one program as XML (every host parameter, the side
    records and the preset's metadata). The same document is a preset file, the
    host state and an element of the factory bank. */
class KivPresetDocument
{
public:
    /** Builds the document from the live state. A non-empty `name` first
        becomes the program name. */
    static juce::XmlElement write (KivCore& core, const juce::String& name);

    /** Applies a document (null allowed) to the live state, honouring the
        locks, and leaves an empty undo history. True when the document held
        a program that was applied; false when it holds none, and then
        nothing at all has changed. */
    static bool apply (KivCore& core, juce::XmlElement* document, const juce::String& name);

    /** The text of a preset file: declaration, blank line, two-blank indent,
        wrap at 60, CRLF (KivXmlWriter). */
    static juce::String toFileText (const juce::XmlElement& document);
};
