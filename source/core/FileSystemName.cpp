#include "core/FileSystemName.h"
#include "platform/filenames/Utf8Name.h"

#include <cstring>
#include <limits>

// Bytes are checked before any juce::String sees them, and lengths beyond int's range are refused.
std::optional<juce::String> FileSystemName::toText (const char* bytes, std::size_t length)
{
    if (bytes == nullptr)
        return std::nullopt;
    // A zero length gives an empty text, not nothing, even though it names no entry.
    if (length == 0)
        return juce::String();
    if (length > (std::size_t) std::numeric_limits<int>::max()
        || ! Utf8Name::isValid (bytes, length))
        return std::nullopt;
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + length));
}

std::optional<juce::String> FileSystemName::toText (const char* bytes)
{
    if (bytes == nullptr)
        return std::nullopt;
    return toText (bytes, std::strlen (bytes));
}

bool FileSystemName::isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
}

juce::File FileSystemName::child (const juce::File& folder, const juce::String& name)
{
    const auto base = folder.getFullPathName();
    // A relative folder is refused, so the joined path can never resolve against the working
    // directory.
    if (! isPlainName (name) || ! base.startsWithChar ('/'))
        return {};

    // The folder's own path is absolute and JUCE-normalised, so joining with '/'
    // leaves nothing for the File constructor to expand or fold.
    return juce::File (base.endsWithChar ('/') ? base + name : base + "/" + name);
}

juce::String FileSystemName::safeFileName (const juce::String& name)
{
    juce::String safe;
    for (auto c : name)
        if (c >= 32 && c != 127 && c != '/' && c != '\\')
            safe << juce::String::charToString (c);

    // Repeated until none remain, because one pass over "..." still leaves "..".
    while (safe.contains (".."))
        safe = safe.replace ("..", ".");

    // Removes leading dots, tildes and blanks, so "..~a" first becomes ".~a" and then "a".
    safe = safe.trim().trimCharactersAtStart (".~ ").trim();

    // Room for the extension within 255 bytes, whatever the characters' UTF-8 length.
    safe = safe.substring (0, 200);
    while (safe.getNumBytesAsUTF8() > 200)
        safe = safe.dropLastCharacters (1);

    // Trimmed again because a cut can leave a blank at the end.
    return safe.trim();
}
