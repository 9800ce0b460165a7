#pragma once

#include <dirent.h>

/** Directory listings that only ever yield names which are valid UTF-8.

    Contract: every program or module that links DirectoryEntries.cpp gets its
    own definition of readdir(), with hidden visibility. Each call to readdir()
    compiled into that program or module (our code and JUCE's, whose directory
    iterator turns d_name into a juce::String unchecked and under-sizes the copy
    for bytes that are no UTF-8) binds to it; it returns the directory's next
    entry whose name passes Utf8Name::isValid and silently passes over the
    others, which no juce::File could name anyway. End of listing and errors
    are reported as readdir() reports them (null, errno as libc set it).

    Because the definition is hidden, nothing is exported: a host that loads
    the module, and every shared library in the process (libstdc++'s
    std::filesystem among them), keeps the C library's readdir(). x86-64 glibc
    only: the C library's entries are read through readdir64(), whose record
    has the same layout as struct dirent there (checked at compile time). */
class DirectoryEntries
{
public:
    /** The next entry of `directory` with a valid UTF-8 name; null at the end
        or on an error. */
    static struct dirent* next (DIR* directory) noexcept;
};
