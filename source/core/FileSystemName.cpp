#include "FileSystemName.h"
#include "filenames/Utf8Name.h"

#include <cstring>
#include <limits>

std::optional<juce::String> FileSystemName::toText (const char* bytes, std::size_t length)
{
    if (bytes == nullptr)
        return std::nullopt;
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
    if (! isPlainName (name) || ! base.startsWithChar ('/'))
        return {};

    // The folder's own path is absolute and JUCE-normalised, so joining with '/'
    // leaves nothing for the File constructor to expand or fold.
    return juce::File (base.endsWithChar ('/') ? base + name : base + "/" + name);
}
