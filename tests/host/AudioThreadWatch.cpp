#include "AudioThreadWatch.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    // Mutexes some thread other than a watched one has locked, as an open
    // addressing set (no allocation, any thread inserts).
    constexpr size_t elsewhereSlots = 1u << 14;
    std::atomic<uintptr_t> elsewhere[elsewhereSlots];
    std::atomic<bool> watchingOthers { false };

    size_t slotOf (uintptr_t key) { return (size_t) ((key >> 4) * 0x9E3779B97F4A7C15ull >> 50) & (elsewhereSlots - 1); }

    void rememberElsewhere (uintptr_t key)
    {
        for (size_t i = slotOf (key), n = 0; n < elsewhereSlots; ++n, i = (i + 1) & (elsewhereSlots - 1))
        {
            auto seen = elsewhere[i].load (std::memory_order_relaxed);
            if (seen == key)
                return;
            if (seen == 0 && elsewhere[i].compare_exchange_strong (seen, key))
                return;
            if (seen == key)
                return;
        }
    }

    bool lockedElsewhere (uintptr_t key)
    {
        for (size_t i = slotOf (key), n = 0; n < elsewhereSlots; ++n, i = (i + 1) & (elsewhereSlots - 1))
        {
            const auto seen = elsewhere[i].load (std::memory_order_acquire);
            if (seen == key)
                return true;
            if (seen == 0)
                return false;
        }
        return false;
    }

    struct ThreadRecord
    {
        bool audio = false;          // a watched thread: its locks are never "elsewhere"
        bool counting = false;
        bool hostCallWithoutBlocks = false;
        size_t allocations = 0, files = 0, writes = 0;
        static constexpr int maxMutexes = 256;
        uintptr_t mutexes[maxMutexes] {};
        size_t mutexLocks[maxMutexes] {};
        int numMutexes = 0;
        size_t lostMutexes = 0;
    };

    thread_local ThreadRecord record;

    const bool trap = std::getenv ("KIV_AUDIO_THREAD_TRAP") != nullptr;

    void stop()
    {
        if (trap)
            raise (SIGTRAP);
    }

    void noteAllocation()
    {
        if (record.counting)
        {
            ++record.allocations;
            stop();
        }
    }

    void noteFile()
    {
        if (record.counting)
        {
            ++record.files;
            stop();
        }
    }

    void noteLock (const void* mutex)
    {
        const auto key = (uintptr_t) mutex;
        if (record.counting)
        {
            for (int i = 0; i < record.numMutexes; ++i)
                if (record.mutexes[i] == key)
                {
                    ++record.mutexLocks[i];
                    return;
                }
            if (record.numMutexes < ThreadRecord::maxMutexes)
            {
                record.mutexes[record.numMutexes] = key;
                record.mutexLocks[record.numMutexes++] = 1;
            }
            else
                ++record.lostMutexes;
            if (lockedElsewhere (key))
                stop();
        }
        else if (! record.audio && ! record.hostCallWithoutBlocks && watchingOthers.load (std::memory_order_relaxed))
            rememberElsewhere (key);
    }

    template <typename Fn>
    Fn real (Fn& cached, const char* name)
    {
        if (cached == nullptr)
            cached = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        return cached;
    }
}

// glibc lets a program replace these; calls from a loaded module land here too.
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12;
}

namespace
{
    using LockFn = int (*) (pthread_mutex_t*);
    std::atomic<LockFn> realLock { nullptr };
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock (mutex);
    auto lock = realLock.load (std::memory_order_relaxed);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        realLock.store (lock, std::memory_order_relaxed);
    }
    return lock (mutex);
}

// File access: opening or asking about a path.
namespace
{
    using OpenFn = int (*) (const char*, int, ...);
    using OpenAtFn = int (*) (int, const char*, int, ...);
    using Open2Fn = int (*) (const char*, int);
    using FopenFn = FILE* (*) (const char*, const char*);
    using StatFn = int (*) (const char*, struct stat*);
    using Stat64Fn = int (*) (const char*, struct stat64*);
    using AccessFn = int (*) (const char*, int);
    using OpendirFn = DIR* (*) (const char*);
    using WriteFn = ssize_t (*) (int, const void*, size_t);

    OpenFn realOpen, realOpen64;
    OpenAtFn realOpenAt, realOpenAt64;
    Open2Fn realOpen2, realOpen64_2;
    FopenFn realFopen, realFopen64;
    StatFn realStat, realLstat;
    Stat64Fn realStat64, realLstat64;
    AccessFn realAccess;
    OpendirFn realOpendir;
    WriteFn realWrite;

    mode_t modeOf (int flags, va_list& args)
    {
        return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
    }
}

extern "C" int open (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpen, "open") (path, flags, mode);
}

extern "C" int open64 (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpen64, "open64") (path, flags, mode);
}

extern "C" int openat (int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpenAt, "openat") (dir, path, flags, mode);
}

extern "C" int openat64 (int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpenAt64, "openat64") (dir, path, flags, mode);
}

extern "C" int __open_2 (const char* path, int flags)
{
    noteFile();
    return real (realOpen2, "__open_2") (path, flags);
}

extern "C" int __open64_2 (const char* path, int flags)
{
    noteFile();
    return real (realOpen64_2, "__open64_2") (path, flags);
}

extern "C" FILE* fopen (const char* path, const char* mode)
{
    noteFile();
    return real (realFopen, "fopen") (path, mode);
}

extern "C" FILE* fopen64 (const char* path, const char* mode)
{
    noteFile();
    return real (realFopen64, "fopen64") (path, mode);
}

extern "C" int stat (const char* path, struct stat* out)
{
    noteFile();
    return real (realStat, "stat") (path, out);
}

extern "C" int stat64 (const char* path, struct stat64* out)
{
    noteFile();
    return real (realStat64, "stat64") (path, out);
}

extern "C" int lstat (const char* path, struct stat* out)
{
    noteFile();
    return real (realLstat, "lstat") (path, out);
}

extern "C" int lstat64 (const char* path, struct stat64* out)
{
    noteFile();
    return real (realLstat64, "lstat64") (path, out);
}

extern "C" int access (const char* path, int mode)
{
    noteFile();
    return real (realAccess, "access") (path, mode);
}

extern "C" DIR* opendir (const char* path)
{
    noteFile();
    return real (realOpendir, "opendir") (path);
}

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    if (record.counting)
    {
        ++record.writes;
        stop();
    }
    return real (realWrite, "write") (fd, data, size);
}

namespace kivtest
{
    std::string AudioThreadCounts::describe() const
    {
        return std::to_string (allocations) + " allocations, " + std::to_string (locks) + " locks another thread takes, "
             + std::to_string (files) + " file accesses, " + std::to_string (writes) + " writes (message posts)";
    }

    AudioThreadScope::AudioThreadScope()
    {
        record.audio = true;
        record.allocations = record.files = record.writes = 0;
        record.numMutexes = 0;
        record.lostMutexes = 0;
        record.counting = true;
    }

    AudioThreadScope::~AudioThreadScope() { record.counting = false; }

    AudioThreadCounts AudioThreadScope::counts() const
    {
        const bool was = record.counting;
        record.counting = false;
        AudioThreadCounts c;
        c.allocations = record.allocations;
        c.files = record.files;
        c.writes = record.writes;
        c.locks = record.lostMutexes;
        for (int i = 0; i < record.numMutexes; ++i)
            if (lockedElsewhere (record.mutexes[i]))
                c.locks += record.mutexLocks[i];
        record.counting = was;
        return c;
    }

    void watchOtherThreads()
    {
        for (auto& slot : elsewhere)
            slot.store (0, std::memory_order_relaxed);
        watchingOthers.store (true);
    }

    void hostCallThatNeverOverlapsABlock (const std::function<void()>& call)
    {
        const bool was = record.hostCallWithoutBlocks;
        record.hostCallWithoutBlocks = true;
        call();
        record.hostCallWithoutBlocks = was;
    }

    AudioThread::AudioThread() : thread ([this] { loop(); }) {}

    AudioThread::~AudioThread()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    AudioThreadCounts AudioThread::run (const std::function<void()>& block)
    {
        std::unique_lock<std::mutex> lock (mutex);
        job = &block;
        done = false;
        wake.notify_all();
        wake.wait (lock, [this] { return done; });
        return result;
    }

    void AudioThread::loop()
    {
        record.audio = true;
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return quit || job != nullptr; });
            if (quit)
                return;
            const auto* block = job;
            job = nullptr;
            lock.unlock();
            {
                AudioThreadScope scope;
                (*block)();
                result = scope.counts();
            }
            lock.lock();
            done = true;
            wake.notify_all();
        }
    }
}

// Resolved before main, so that no first call on a watched thread has to look
// them up (which allocates).
__attribute__ ((constructor)) static void resolveRealFunctions()
{
    real (realOpen, "open");
    real (realOpen64, "open64");
    real (realOpenAt, "openat");
    real (realOpenAt64, "openat64");
    real (realOpen2, "__open_2");
    real (realOpen64_2, "__open64_2");
    real (realFopen, "fopen");
    real (realFopen64, "fopen64");
    real (realStat, "stat");
    real (realStat64, "stat64");
    real (realLstat, "lstat");
    real (realLstat64, "lstat64");
    real (realAccess, "access");
    real (realOpendir, "opendir");
    real (realWrite, "write");
    realLock.store (reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock")));
}
