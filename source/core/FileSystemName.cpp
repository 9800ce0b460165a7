#include "FileSystemName.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    bool isValidUtf8 (const unsigned char* s, std::size_t length)
    {
        std::size_t i = 0;
        while (i < length)
        {
            const auto lead = s[i];
            if (lead == 0)
                return false;
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            std::size_t extra = 0;
            std::uint32_t value = 0;
            std::uint32_t lowest = 0;
            if ((lead & 0xe0) == 0xc0)      { extra = 1; value = lead & 0x1fu; lowest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; value = lead & 0x0fu; lowest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; value = lead & 0x07u; lowest = 0x10000; }
            else
                return false;

            if (length - i <= extra)
                return false;
            for (std::size_t k = 1; k <= extra; ++k)
            {
                const auto next = s[i + k];
                if ((next & 0xc0) != 0x80)
                    return false;
                value = (value << 6) | (next & 0x3fu);
            }

            if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }
}

std::optional<juce::String> FileSystemName::toText (const char* bytes, std::size_t length)
{
    if (bytes == nullptr)
        return std::nullopt;
    if (length == 0)
        return juce::String();
    if (length > (std::size_t) std::numeric_limits<int>::max()
        || ! isValidUtf8 (reinterpret_cast<const unsigned char*> (bytes), length))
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
