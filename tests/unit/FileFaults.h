#pragma once

// A fault-injection seam for the unit tests: the test program's own open,
// read, stat, lstat and fsync stand in front of the C library's, so that a
// test can make the opening or reading of one file fail as a busy machine
// would (EMFILE, EIO, EINTR), count the look-ups made under a folder, see
// which folders were synced and slow the syncs down. Disarmed, every call goes straight through.
// One test thread arms it at a time.

#include <string>
#include <vector>

namespace kivtest::FileFaults
{
    /** Opens of a path ending in `suffix` fail with `error`, the next `times` times (-1: until cleared). */
    void failOpen (const char* suffix, int error, int times = -1);

    /** Reads from a descriptor opened on a path ending in `suffix` fail with `error`, `times` times. */
    void failRead (const char* suffix, int error, int times = -1);

    /** Counts stat and lstat calls on paths that contain `part` (from now on). */
    void countLookups (const char* part);
    int lookups();

    /** Records the paths of the folders and files synced with fsync (from now on). */
    void recordSyncs();
    std::vector<std::string> syncedPaths();

    /** Every fsync first waits `milliseconds`, as on a slow disk; the first
        one creates the file `marker` (when given), so that another process
        can tell that a durable write is under way. */
    void slowSyncs (int milliseconds, const char* marker = nullptr);

    /** Disarms everything. */
    void clear();

    /** Disarms everything at the end of a scope, also when a test fails early. */
    struct Scope
    {
        Scope() = default;
        ~Scope() { clear(); }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };
}
