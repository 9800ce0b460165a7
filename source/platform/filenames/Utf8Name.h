#pragma once

#include <cstddef>

/** The check every name read from the file system passes before it becomes
    text: the file system hands over bytes, and a name copied from another
    system may hold bytes that are no UTF-8 (a CP1252 euro sign is 0x80).
    Plain C++ with no JUCE, so the lowest layer can use it. */
class Utf8Name
{
public:
    /** True when the `length` bytes are valid UTF-8: shortest forms only, no
        UTF-16 surrogates, nothing above U+10FFFF, no NUL. */
    static bool isValid (const char* bytes, std::size_t length) noexcept;

    /** As above for a NUL-terminated name; false for a null pointer. */
    static bool isValid (const char* name) noexcept;
};
