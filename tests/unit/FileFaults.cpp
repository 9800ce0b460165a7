/*
 * Stands in front of the C library's open, read, stat, lstat and fsync entry points. Each wrapper
 * checks the atomics set by the kivtest::FileFaults functions and then forwards to the next
 * definition, found with dlsym(RTLD_NEXT). An armed open of a matching path returns -1 with the
 * armed errno. A successful open marks its descriptor when a read failure is armed, and later
 * reads on that descriptor fail. Lookups of matching paths are counted, and fsync can record the
 * synced path, sleep, and create a marker file once.
 */
#include "FileFaults.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Plain buffers and atomics: these run inside every open and stat of the
    // program, the allocation-counting tests included.
    char openSuffix[256], readSuffix[256], lookupPart[256];
    // A zero error means disarmed; the wrappers test the error before taking from the count, which
    // is why the setters store the count first.
    std::atomic<int> openError { 0 }, openTimes { 0 }, readError { 0 }, readTimes { 0 };
    std::atomic<bool> countingLookups { false }, recordingSyncs { false };
    std::atomic<int> syncDelayMs { 0 };
    // True means no marker is pending: slowSyncs clears it only when given a marker, and fsync's
    // exchange lets only the first slow sync create the file.
    std::atomic<bool> markerMade { true };
    char syncMarker[4096];
    std::atomic<int> lookupCount { 0 };
    constexpr int maxFds = 4096;
    // One flag per descriptor number, set at open time; descriptors numbered 4096 or more are
    // never marked.
    std::atomic<bool> faultyFd[maxFds];
    std::mutex syncedLock;
    std::vector<std::string> synced;

    bool endsWith (const char* path, const char* suffix)
    {
        const auto n = std::strlen (path), m = std::strlen (suffix);
        // An empty suffix never matches. For "a/b.json" and ".json", n = 8 and m = 5, so the
        // comparison starts at path + 3.
        return m > 0 && n >= m && std::strcmp (path + n - m, suffix) == 0;
    }

    // Takes one of the armed failures; -1 arms it until cleared.
    bool takeOne (std::atomic<int>& times)
    {
        // A negative count always succeeds without changing. On a lost race, compare_exchange_weak
        // reloads left and the loop retries. With times = 2, two calls succeed and a third sees 0
        // and returns false.
        for (int left = times.load(); left != 0;)
        {
            if (left < 0)
                return true;
            if (times.compare_exchange_weak (left, left - 1))
                return true;
        }
        return false;
    }

    template <typename Fn>
    Fn next (Fn& cached, const char* name)
    {
        // The real function is resolved on first use and then reused from the cache.
        if (cached == nullptr)
            cached = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        return cached;
    }

    // Returns true (and sets errno) when this open is to fail.
    bool openFails (const char* path)
    {
        if (path == nullptr || openError.load() == 0 || ! endsWith (path, openSuffix) || ! takeOne (openTimes))
            return false;
        errno = openError.load();
        return true;
    }

    int opened (int fd, const char* path)
    {
        // The flag is rewritten on every successful open, so a reused descriptor number follows
        // the current arming, not an earlier one.
        if (fd >= 0 && fd < maxFds)
            faultyFd[fd] = path != nullptr && readError.load() != 0 && endsWith (path, readSuffix);
        return fd;
    }

    void lookedUp (const char* path)
    {
        if (countingLookups.load() && path != nullptr && std::strstr (path, lookupPart) != nullptr)
            ++lookupCount;
    }

    int modeOf (int flags, va_list& args)
    {
        // The variadic mode is only read when O_CREAT or O_TMPFILE is in the flags, the cases
        // where a third argument is passed. O_TMPFILE spans several bits, hence the full-mask
        // comparison.
        return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg (args, int) : 0;
    }

    using OpenFn = int (*) (const char*, int, ...);
    using Open2Fn = int (*) (const char*, int);
    using ReadFn = ssize_t (*) (int, void*, size_t);
    using ReadChkFn = ssize_t (*) (int, void*, size_t, size_t);
    using StatFn = int (*) (const char*, struct stat*);
    using Stat64Fn = int (*) (const char*, struct stat64*);
    using FsyncFn = int (*) (int);
    OpenFn realOpen, realOpen64;
    Open2Fn realOpen2, realOpen64_2;
    ReadFn realRead;
    ReadChkFn realReadChk;
    StatFn realStat, realLstat;
    Stat64Fn realStat64, realLstat64;
    FsyncFn realFsync;

    ssize_t readFails (int fd)
    {
        // Returns -1 with errno set when the read is to fail, 0 to let it through.
        if (fd >= 0 && fd < maxFds && faultyFd[fd].load() && takeOne (readTimes))
        {
            errno = readError.load();
            return -1;
        }
        return 0;
    }
}

extern "C" int open (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const int mode = modeOf (flags, args);
    va_end (args);
    // The failure is decided before the real call, so no descriptor is ever created for a failed
    // open.
    if (openFails (path))
        return -1;
    return opened (next (realOpen, "open") (path, flags, mode), path);
}

extern "C" int open64 (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const int mode = modeOf (flags, args);
    va_end (args);
    if (openFails (path))
        return -1;
    return opened (next (realOpen64, "open64") (path, flags, mode), path);
}

// The fortified open variants take no mode argument.
extern "C" int __open_2 (const char* path, int flags)
{
    if (openFails (path))
        return -1;
    return opened (next (realOpen2, "__open_2") (path, flags), path);
}

extern "C" int __open64_2 (const char* path, int flags)
{
    if (openFails (path))
        return -1;
    return opened (next (realOpen64_2, "__open64_2") (path, flags), path);
}

extern "C" ssize_t read (int fd, void* buffer, size_t count)
{
    if (readFails (fd) < 0)
        return -1;
    return next (realRead, "read") (fd, buffer, count);
}

extern "C" ssize_t __read_chk (int fd, void* buffer, size_t count, size_t size)
{
    if (readFails (fd) < 0)
        return -1;
    return next (realReadChk, "__read_chk") (fd, buffer, count, size);
}

extern "C" int stat (const char* path, struct stat* info)
{
    lookedUp (path);
    return next (realStat, "stat") (path, info);
}

extern "C" int lstat (const char* path, struct stat* info)
{
    lookedUp (path);
    return next (realLstat, "lstat") (path, info);
}

extern "C" int stat64 (const char* path, struct stat64* info)
{
    lookedUp (path);
    return next (realStat64, "stat64") (path, info);
}

extern "C" int lstat64 (const char* path, struct stat64* info)
{
    lookedUp (path);
    return next (realLstat64, "lstat64") (path, info);
}

extern "C" int fsync (int fd)
{
    if (recordingSyncs.load())
    {
        char link[64], target[4096];
        std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
        // readlink does not null-terminate, so the string is built from the returned length; a
        // failed or empty result records nothing.
        const auto n = ::readlink (link, target, sizeof (target) - 1);
        if (n > 0)
        {
            const std::lock_guard<std::mutex> lock (syncedLock);
            synced.emplace_back (target, (size_t) n);
        }
    }
    if (const int delay = syncDelayMs.load(); delay > 0)
    {
        // The marker is created through the real open, which skips openFails and descriptor
        // marking; it is closed at once.
        if (! markerMade.exchange (true))
            if (const int made = next (realOpen, "open") (syncMarker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600); made >= 0)
                ::close (made);
        // The wait comes before the real fsync, so the data reaches the disk only after the delay.
        std::this_thread::sleep_for (std::chrono::milliseconds (delay));
    }
    return next (realFsync, "fsync") (fd);
}

namespace kivtest::FileFaults
{
    void failOpen (const char* suffix, int error, int times)
    {
        // Copies at most 255 bytes; the last byte of the static buffer is never written and stays
        // zero, so a longer suffix is cut short but stays terminated.
        std::strncpy (openSuffix, suffix, sizeof (openSuffix) - 1);
        openTimes = times;
        openError = error;
    }

    void failRead (const char* suffix, int error, int times)
    {
        std::strncpy (readSuffix, suffix, sizeof (readSuffix) - 1);
        readTimes = times;
        readError = error;
    }

    void countLookups (const char* part)
    {
        std::strncpy (lookupPart, part, sizeof (lookupPart) - 1);
        lookupCount = 0;
        countingLookups = true;
    }

    int lookups() { return lookupCount.load(); }

    void recordSyncs()
    {
        const std::lock_guard<std::mutex> lock (syncedLock);
        synced.clear();
        recordingSyncs = true;
    }

    std::vector<std::string> syncedPaths()
    {
        const std::lock_guard<std::mutex> lock (syncedLock);
        return synced;
    }

    void slowSyncs (int milliseconds, const char* marker)
    {
        // With no marker, the buffer becomes empty and markerMade stays true, so fsync creates no
        // file.
        std::strncpy (syncMarker, marker != nullptr ? marker : "", sizeof (syncMarker) - 1);
        markerMade = marker == nullptr;
        syncDelayMs = milliseconds;
    }

    void clear()
    {
        syncDelayMs = 0;
        openError = 0;
        readError = 0;
        countingLookups = false;
        recordingSyncs = false;
        // Suffixes, counts, the lookup count and the recorded syncs are left as they are;
        // lookups() and syncedPaths() still report them until the next arming.
        for (auto& fd : faultyFd)
            fd = false;
    }
}
