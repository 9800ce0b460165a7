/*
 * Checks a byte run for UTF-8 one sequence at a time: the lead byte sets how many continuation
 * bytes follow and the smallest value allowed, and the decoded value is then checked against the
 * limits.
 */
#include "platform/filenames/Utf8Name.h"

#include <cstdint>
#include <cstring>

bool Utf8Name::isValid (const char* bytes, std::size_t length) noexcept
{
    // A null pointer passes only as an empty run.
    if (bytes == nullptr)
        return length == 0;

    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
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

        // The lead needs `extra` bytes after it: a 3-byte lead at i=4 in 6 bytes leaves 2 ≤ 2, so
        // it is cut short.
        if (length - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }

        // Overlong forms fail here: 0xC0 0x80 decodes to 0, below 0x80.
        if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

bool Utf8Name::isValid (const char* name) noexcept
{
    return name != nullptr && isValid (name, std::strlen (name));
}
