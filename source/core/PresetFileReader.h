#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads preset files and other files from outside. The preset folder belongs
    to the user and anything may sit in it, so a file is outside input: only
    regular files up to `maxBytes` are read, opened without blocking (a fifo or
    device swapped in after the folder was listed cannot hold the reader), and
    their text goes to KivXmlReader alone. Safe on any thread; blocking file
    I/O, so never the audio thread. */
class PresetFileReader
{
public:
    static constexpr juce::int64 maxBytes = 1 << 20;

    /** What a read found. Only `unusable` says anything about the file itself;
        `failed` is the reader's own trouble (no descriptors left, an I/O error,
        no permission) and the file may be perfectly good. */
    enum class Outcome
    {
        read,     // the whole file is in `bytes`
        absent,   // nothing at the path
        unusable, // not a regular file (a dangling link counts), or beyond the limit
        failed    // could not be opened or read; nothing is known of it
    };

    /** The whole file into `bytes` (emptied unless it was read), saying why not. */
    static Outcome readFile (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 limit = maxBytes,
                             int* error = nullptr);

    /** Why `file` cannot be read as a preset, in words for the user (too
        large, no permission, not a regular file, the reader's reason and
        place, no program in it); empty when it can. */
    static juce::String describeUnreadable (const juce::File& file);

    /** The whole file, or false when it is not a regular file within the limit. */
    static bool readBytes (const juce::File& file, juce::MemoryBlock& bytes);

    /** The same with a smaller limit, for files of other kinds. */
    static bool readBytes (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 limit);

    /** The program element a load applies (the first element in the "kiv"
        root's first "programs"), or null when the document holds none: such
        a document is refused whole. */
    static juce::XmlElement* findProgram (juce::XmlElement* document);

    /** The parsed document, or null when the file is unreadable or KivXmlReader refuses it. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::File& file);
};
