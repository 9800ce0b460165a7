/*
 * Replaces readdir() inside this module with a filter that reads the C library's entries through
 * readdir64(). Entries whose names fail Utf8Name::isValid are skipped. Each accepted record is
 * returned reinterpreted as a struct dirent.
 */
#include "platform/readdir/DirectoryEntries.h"
#include "platform/filenames/Utf8Name.h"

#include <cstddef>

// The build fails unless every field the cast exposes has the same size and offset in both
// records.
static_assert (sizeof (struct dirent) == sizeof (struct dirent64)
                   && offsetof (struct dirent, d_ino) == offsetof (struct dirent64, d_ino)
                   && offsetof (struct dirent, d_off) == offsetof (struct dirent64, d_off)
                   && offsetof (struct dirent, d_reclen) == offsetof (struct dirent64, d_reclen)
                   && offsetof (struct dirent, d_type) == offsetof (struct dirent64, d_type)
                   && offsetof (struct dirent, d_name) == offsetof (struct dirent64, d_name)
                   && sizeof (dirent::d_ino) == sizeof (dirent64::d_ino)
                   && sizeof (dirent::d_off) == sizeof (dirent64::d_off),
               "readdir() is taken over through readdir64(): the two records must be one layout");

struct dirent* DirectoryEntries::next (DIR* directory) noexcept
{
    for (;;)
    {
        auto* entry = readdir64 (directory);
        if (entry == nullptr)
            return nullptr;
        // One call may consume several entries; a null from readdir64 passes straight through as
        // end or error.
        if (Utf8Name::isValid (entry->d_name))
            return reinterpret_cast<struct dirent*> (entry);
    }
}

// Hidden: binds the calls compiled into this module, exports nothing.
extern "C" __attribute__ ((visibility ("hidden"))) struct dirent* readdir (DIR* directory)
{
    return DirectoryEntries::next (directory);
}
