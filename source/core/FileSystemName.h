#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

/** The one way names read from the file system (directory entries, resolved
    paths) become text, and the one way a child's name becomes a path.

    The file system hands over bytes, not text: a name copied from another
    system may hold bytes that are no UTF-8 (a CP1252 euro sign is 0x80).
    JUCE 7 reads such bytes past their end and under-sizes the copy, so raw
    names never reach juce::String directly. A name that is no valid UTF-8
    cannot be named by a juce::File either, so it is left out.

    A child's name is taken literally: JUCE's getChildFile reads "~" as the
    home folder and ".." as the parent, which a folder's own entries must
    never mean. */
class FileSystemName
{
public:
    /** The text of `length` bytes when they are valid UTF-8 (shortest forms,
        no surrogates, nothing above U+10FFFF, no NUL); nothing otherwise. */
    static std::optional<juce::String> toText (const char* bytes, std::size_t length);

    /** As above for a NUL-terminated name. */
    static std::optional<juce::String> toText (const char* bytes);

    /** True for one plain path component: not empty, not "." or "..", no '/'. */
    static bool isPlainName (const juce::String& name);

    /** A name from outside (a tone, a program, a file chooser's pick) as one
        plain file name: no separators, no "..", no control characters, no
        blanks at the ends, nothing a path would read as the home folder ("~")
        or as hidden, and at most 200 bytes, leaving room for an extension.
        Empty when nothing of it is left. */
    static juce::String safeFileName (const juce::String& name);

    /** `folder`'s entry called `name`, the name taken literally; a default
        juce::File when `name` is no plain name or `folder` is no absolute path. */
    static juce::File child (const juce::File& folder, const juce::String& name);
};
