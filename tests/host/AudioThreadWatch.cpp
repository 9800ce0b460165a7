/*
 * Counts what plug-in code does on a watched thread that could stall it: heap allocations, locks
 * on mutexes another thread also takes, file access and writes. It replaces the libc allocators,
 * pthread_mutex_lock, the open/stat/fopen family and write with versions that first note the
 * event, then forward to glibc's own function (via __libc_* or dlsym with RTLD_NEXT). Each event
 * is credited by a backtrace to the host program, a watched module or an allowed framework
 * function; watchModule and allowFrameworkIn fill those address tables. AudioThreadScope resets
 * and switches on the calling thread's record, and counts() reads it. AudioThread runs blocks
 * inside such a scope, and locks on other threads are remembered only after watchOtherThreads.
 */
#include "AudioThreadWatch.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fstream>
#include <iterator>
#include <vector>
#include <link.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C"
{
    // glibc's internal allocator entry points; calling them directly lets the replacement malloc
    // family forward without re-entering itself.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

// The watch's own code sits in a section of its own, so that a backtrace can
// step over it to the code that allocated, locked or opened.
#define KIV_WATCH_CODE __attribute__ ((section ("kiv_watch_code"), noinline))
// The linker defines these bounds for a section whose name is a valid C identifier; origin uses
// them to skip frames that lie in the watch's own code.
extern "C" const char __start_kiv_watch_code[], __stop_kiv_watch_code[];

namespace
{
    // Mutexes some thread other than a watched one has locked, as an open
    // addressing set (no allocation, any thread inserts).
    constexpr size_t elsewhereSlots = 1u << 14;
    // Zero marks an empty slot. Entries are never removed until watchOtherThreads clears the whole
    // table, which lets lookups stop at the first empty slot.
    std::atomic<uintptr_t> elsewhere[elsewhereSlots];
    std::atomic<bool> watchingOthers { false };

    // Mutex addresses share their low bits through alignment, so they are shifted off first.
    // Taking bits 50 and up of the 64-bit product leaves 14 bits, one index in 0..16383, matching
    // elsewhereSlots.
    size_t slotOf (uintptr_t key) { return (size_t) ((key >> 4) * 0x9E3779B97F4A7C15ull >> 50) & (elsewhereSlots - 1); }

    void rememberElsewhere (uintptr_t key)
    {
        // Linear probing with wrap-around through the mask; if every slot is taken by other keys,
        // the key is silently not stored.
        for (size_t i = slotOf (key), n = 0; n < elsewhereSlots; ++n, i = (i + 1) & (elsewhereSlots - 1))
        {
            auto seen = elsewhere[i].load (std::memory_order_relaxed);
            if (seen == key)
                return;
            // On failure compare_exchange_strong writes the slot's current value into seen, so the
            // next check catches another thread having just stored the same key; otherwise probing
            // moves on.
            if (seen == 0 && elsewhere[i].compare_exchange_strong (seen, key))
                return;
            if (seen == key)
                return;
        }
    }

    bool lockedElsewhere (uintptr_t key)
    {
        // Probing stops at the first empty slot: since keys are only added, a key that were
        // present would sit before any gap on its probe path.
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
        // Also decides, when not counting, whether this thread's locks go into the shared set (see
        // noteLock).
        bool audio = false;          // a watched thread: its locks are never "elsewhere"
        // Only while this is set do the replacement functions count anything for this thread.
        bool counting = false;
        // Set by hostCallThatNeverOverlapsABlock so that locks taken in that call are not
        // remembered as another thread's.
        bool hostCallWithoutBlocks = false;
        size_t allocations = 0, files = 0, writes = 0, framework = 0;
        static constexpr int maxMutexes = 256;
        // Fixed arrays, because any allocation here would itself go through the replaced malloc.
        // Distinct mutexes beyond 256 are only counted in lostMutexes, and counts() reports all of
        // those as locks.
        uintptr_t mutexes[maxMutexes] {};
        size_t mutexLocks[maxMutexes] {};
        int numMutexes = 0;
        size_t lostMutexes = 0;
    };

    // Each thread gets its own record, so the replacement functions update counts without any
    // locking.
    thread_local ThreadRecord record;

    // The code of the watched modules: only what happens with one of them on
    // the stack is the plug-in's doing (the host's own work is not counted).
    struct CodeRange
    {
        uintptr_t begin = 0, end = 0;
    };
    constexpr int maxRanges = 32;
    // Only watchModule writes these; it fills an entry before storing the larger count with
    // release, and readers load the count with acquire and read no further.
    CodeRange ranges[maxRanges];
    std::atomic<int> numRanges { 0 };
    // Set around backtrace, which may itself allocate or lock; the replacement functions return
    // early while it is set.
    thread_local bool insideWatch = false;

    // Framework functions whose locks no plug-in built on the framework can
    // avoid (see allowLocksIn): a lock whose innermost module frame lies in
    // one of them is counted apart.
    CodeRange allowed[maxRanges], allowedCallers[maxRanges]; // a caller range of 0 allows any caller
    std::atomic<int> numAllowed { 0 };

    enum class Origin { host, module, framework };

    // The test program's own code (the host side).
    CodeRange program[maxRanges];
    std::atomic<int> numProgram { 0 };

    // Ranges are half-open: begin is inside, end is not.
    bool within (const CodeRange* list, int n, uintptr_t pc)
    {
        for (int r = 0; r < n; ++r)
            if (pc >= list[r].begin && pc < list[r].end)
                return true;
        return false;
    }

    // Whose doing an event is: the innermost frame outside the watch that lies
    // in the test program (the host) or in a watched module. Libraries in
    // between (libc, libstdc++, the loader) are stepped over.
    KIV_WATCH_CODE Origin origin()
    {
        // With no module registered there is nothing to tell host from plug-in, so every event is
        // charged to the module.
        const int n = numRanges.load (std::memory_order_acquire);
        if (n == 0)
            return Origin::module;
        insideWatch = true;
        void* frames[64];
        const int depth = backtrace (frames, 64);
        insideWatch = false;
        const int a = numAllowed.load (std::memory_order_acquire);
        const int p = numProgram.load (std::memory_order_acquire);
        // Frames run from innermost outward; the first one found in a module or in the program
        // decides, and a stack with neither counts as the host's.
        for (int f = 0; f < depth; ++f)
        {
            const auto pc = (uintptr_t) frames[f];
            if (pc >= (uintptr_t) __start_kiv_watch_code && pc < (uintptr_t) __stop_kiv_watch_code)
                continue;
            if (within (ranges, n, pc))
            {
                // The next frame in the module: the caller, for allowances
                // given as "this, when called from that".
                uintptr_t caller = 0;
                // The caller is the next outer frame in any watched range, not necessarily the
                // same module or the direct caller; frames in libraries between them are passed
                // over.
                for (int g = f + 1; g < depth && caller == 0; ++g)
                    if (within (ranges, n, (uintptr_t) frames[g]))
                        caller = (uintptr_t) frames[g];
                // Allowances are tested only against the innermost module frame; a match makes the
                // event framework work instead of the plug-in's.
                for (int k = 0; k < a; ++k)
                    if (pc >= allowed[k].begin && pc < allowed[k].end
                        && (allowedCallers[k].end == 0 || (caller >= allowedCallers[k].begin && caller < allowedCallers[k].end)))
                        return Origin::framework;
                return Origin::module;
            }
            if (within (program, p, pc))
                return Origin::host;
        }
        return Origin::host;
    }

    bool fromWatchedModule() { return origin() != Origin::host; }

    // Read once at static initialisation; the variable only has to be set, whatever its value.
    const bool trap = std::getenv ("KIV_AUDIO_THREAD_TRAP") != nullptr;

    KIV_WATCH_CODE void stop()
    {
        // With the environment variable set, raising SIGTRAP stops a debugger at the very call
        // that was counted.
        if (trap)
            raise (SIGTRAP);
    }

    KIV_WATCH_CODE void noteAllocation()
    {
        // Host allocations are ignored; framework ones go to the framework tally and never trap.
        if (! record.counting || insideWatch)
            return;
        const auto from = origin();
        if (from == Origin::framework)
            ++record.framework;
        else if (from == Origin::module)
        {
            ++record.allocations;
            stop();
        }
    }

    KIV_WATCH_CODE void noteFile()
    {
        if (record.counting && ! insideWatch && fromWatchedModule())
        {
            ++record.files;
            stop();
        }
    }

    KIV_WATCH_CODE void noteLock (const void* mutex)
    {
        const auto key = (uintptr_t) mutex;
        // Checked before the counting branch so that locks taken by backtrace itself are never
        // recorded or remembered.
        if (insideWatch)
            return;
        if (record.counting)
        {
            const auto from = origin();
            if (from == Origin::host)
                return;
            if (from == Origin::framework)
            {
                ++record.framework;
                return;
            }
            // A mutex already seen only has its lock count raised; whether it counts is decided
            // later in counts(), so a mutex another thread first takes after this lock still
            // counts.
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
            // Traps at once only if another thread has already been seen taking this mutex.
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
extern "C" KIV_WATCH_CODE void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" KIV_WATCH_CODE void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

extern "C" KIV_WATCH_CODE void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

// memalign, aligned_alloc and posix_memalign all forward to __libc_memalign.
extern "C" KIV_WATCH_CODE void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" KIV_WATCH_CODE void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" KIV_WATCH_CODE int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    // posix_memalign reports through its return value, 0 on success and nonzero when no memory
    // came back.
    return *out != nullptr ? 0 : 12;
}

namespace
{
    using LockFn = int (*) (pthread_mutex_t*);
    // Atomic because any thread may lock a mutex, possibly before the constructor below has stored
    // the pointer.
    std::atomic<LockFn> realLock { nullptr };
}

extern "C" KIV_WATCH_CODE int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock (mutex);
    auto lock = realLock.load (std::memory_order_relaxed);
    if (lock == nullptr)
    {
        // Fallback for a lock taken before the constructor has run.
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

    // The mode argument is passed only with O_CREAT or O_TMPFILE; reading it in other cases would
    // read an argument the caller never gave, so 0 is forwarded instead.
    mode_t modeOf (int flags, va_list& args)
    {
        return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
    }
}

extern "C" KIV_WATCH_CODE int open (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    // The variadic mode is read up front so the real call can always be made with three arguments.
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpen, "open") (path, flags, mode);
}

extern "C" KIV_WATCH_CODE int open64 (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpen64, "open64") (path, flags, mode);
}

extern "C" KIV_WATCH_CODE int openat (int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpenAt, "openat") (dir, path, flags, mode);
}

extern "C" KIV_WATCH_CODE int openat64 (int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    noteFile();
    return real (realOpenAt64, "openat64") (dir, path, flags, mode);
}

// glibc's checking variants, which code built with _FORTIFY_SOURCE calls in place of open; they
// get no mode argument.
extern "C" KIV_WATCH_CODE int __open_2 (const char* path, int flags)
{
    noteFile();
    return real (realOpen2, "__open_2") (path, flags);
}

extern "C" KIV_WATCH_CODE int __open64_2 (const char* path, int flags)
{
    noteFile();
    return real (realOpen64_2, "__open64_2") (path, flags);
}

extern "C" KIV_WATCH_CODE FILE* fopen (const char* path, const char* mode)
{
    noteFile();
    return real (realFopen, "fopen") (path, mode);
}

extern "C" KIV_WATCH_CODE FILE* fopen64 (const char* path, const char* mode)
{
    noteFile();
    return real (realFopen64, "fopen64") (path, mode);
}

extern "C" KIV_WATCH_CODE int stat (const char* path, struct stat* out)
{
    noteFile();
    return real (realStat, "stat") (path, out);
}

extern "C" KIV_WATCH_CODE int stat64 (const char* path, struct stat64* out)
{
    noteFile();
    return real (realStat64, "stat64") (path, out);
}

extern "C" KIV_WATCH_CODE int lstat (const char* path, struct stat* out)
{
    noteFile();
    return real (realLstat, "lstat") (path, out);
}

extern "C" KIV_WATCH_CODE int lstat64 (const char* path, struct stat64* out)
{
    noteFile();
    return real (realLstat64, "lstat64") (path, out);
}

extern "C" KIV_WATCH_CODE int access (const char* path, int mode)
{
    noteFile();
    return real (realAccess, "access") (path, mode);
}

extern "C" KIV_WATCH_CODE DIR* opendir (const char* path)
{
    noteFile();
    return real (realOpendir, "opendir") (path);
}

extern "C" KIV_WATCH_CODE ssize_t write (int fd, const void* data, size_t size)
{
    // Written out like noteFile but counted as writes, which describe() reports apart from file
    // accesses.
    if (record.counting && ! insideWatch && fromWatchedModule())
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
        // Example: allocations 2, locks 1, others 0 give "2 allocations, 1 locks another thread
        // takes, 0 file accesses, 0 writes (message posts); 0 named framework allocations and
        // locks".
        return std::to_string (allocations) + " allocations, " + std::to_string (locks) + " locks another thread takes, "
             + std::to_string (files) + " file accesses, " + std::to_string (writes) + " writes (message posts); "
             + std::to_string (framework) + " named framework allocations and locks";
    }

    AudioThreadScope::AudioThreadScope()
    {
        // The counters are reset before counting is switched on, so a new scope starts from zero
        // on a thread that already used one.
        record.audio = true;
        record.allocations = record.files = record.writes = record.framework = 0;
        record.numMutexes = 0;
        record.lostMutexes = 0;
        record.counting = true;
    }

    // Leaves audio set, so this thread's later locks are still not remembered as another thread's.
    AudioThreadScope::~AudioThreadScope() { record.counting = false; }

    AudioThreadCounts AudioThreadScope::counts() const
    {
        // Counting is paused while reading and then restored, so counts() may be called in the
        // middle of a scope.
        const bool was = record.counting;
        record.counting = false;
        AudioThreadCounts c;
        c.allocations = record.allocations;
        c.files = record.files;
        c.writes = record.writes;
        c.framework = record.framework;
        // Example: mutex A locked 3 times here and seen on another thread, mutex B locked 5 times
        // and never seen elsewhere, no lost mutexes: locks is 3.
        c.locks = record.lostMutexes;
        for (int i = 0; i < record.numMutexes; ++i)
            if (lockedElsewhere (record.mutexes[i]))
                c.locks += record.mutexLocks[i];
        record.counting = was;
        return c;
    }

    void watchModule (const char* path)
    {
        struct Search
        {
            char wanted[PATH_MAX];
        } search {};
        if (realpath (path, search.wanted) == nullptr)
            return;
        // The program's own ranges are recorded on the first call only.
        if (numProgram.load() == 0)
            dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*) -> int
            {
                // The first object is the program itself.
                for (int i = 0; i < info->dlpi_phnum && numProgram.load() < maxRanges; ++i)
                    if (info->dlpi_phdr[i].p_type == PT_LOAD && (info->dlpi_phdr[i].p_flags & PF_X) != 0)
                    {
                        const auto begin = (uintptr_t) (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                        const int p = numProgram.load();
                        program[p] = { begin, begin + (uintptr_t) info->dlpi_phdr[i].p_memsz };
                        numProgram.store (p + 1, std::memory_order_release);
                    }
                // Returning nonzero ends the iteration after the first object.
                return 1;
            }, nullptr);
        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* context) -> int
        {
            const auto& wanted = static_cast<Search*> (context)->wanted;
            char resolved[PATH_MAX];
            // Paths are compared after realpath on both sides, so relative paths and symbolic
            // links still match; a module that is not loaded adds nothing.
            if (info->dlpi_name == nullptr || realpath (info->dlpi_name, resolved) == nullptr || std::strcmp (resolved, wanted) != 0)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                const int n = numRanges.load();
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0 || n >= maxRanges)
                    continue;
                const auto begin = (uintptr_t) (info->dlpi_addr + segment.p_vaddr);
                bool known = false;
                // A segment already recorded is skipped, so watching the same module twice adds no
                // duplicates; past 32 ranges further segments are dropped.
                for (int r = 0; r < n; ++r)
                    known = known || ranges[r].begin == begin;
                if (! known)
                {
                    ranges[n] = { begin, begin + (uintptr_t) segment.p_memsz };
                    numRanges.store (n + 1, std::memory_order_release);
                }
            }
            return 0;
        }, &search);
    }

    // Requires watchModule for the same path first: the load base is found from a range already
    // recorded for it. Functions are matched by name against the file's SHT_SYMTAB symbols and
    // turned into runtime ranges as base plus symbol value.
    void allowFrameworkIn (const char* path, std::initializer_list<FrameworkFunction> functions)
    {
        // The module's own symbol table (not the dynamic one: these are hidden).
        std::ifstream file (path, std::ios::binary);
        std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        if (bytes.size() < sizeof (Elf64_Ehdr))
            return;
        const auto& header = *reinterpret_cast<const Elf64_Ehdr*> (bytes.data());
        // Returns unless the whole section header table lies within the bytes read.
        if (header.e_shoff == 0 || header.e_shoff + (size_t) header.e_shnum * sizeof (Elf64_Shdr) > bytes.size())
            return;
        const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes.data() + header.e_shoff);
        // The load address: where the module's first executable range starts,
        // less that segment's own address, is found through dladdr.
        uintptr_t base = 0;
        {
            const int n = numRanges.load();
            Dl_info info {};
            char wanted[PATH_MAX], found[PATH_MAX];
            // dladdr on a recorded range start yields the owning file and its base; the first
            // range whose file resolves to path decides.
            for (int r = 0; r < n && base == 0; ++r)
                if (dladdr ((void*) ranges[r].begin, &info) != 0 && info.dli_fname != nullptr
                    && realpath (info.dli_fname, found) != nullptr && realpath (path, wanted) != nullptr
                    && std::strcmp (found, wanted) == 0)
                    base = (uintptr_t) info.dli_fbase;
        }
        if (base == 0)
            return;
        struct Found
        {
            CodeRange range;
            const char* caller;
        };
        std::vector<Found> found, callers;
        for (int i = 0; i < header.e_shnum; ++i)
        {
            if (sections[i].sh_type != SHT_SYMTAB || sections[i].sh_link >= header.e_shnum)
                continue;
            const auto& names = sections[sections[i].sh_link];
            const auto* symbols = reinterpret_cast<const Elf64_Sym*> (bytes.data() + sections[i].sh_offset);
            const size_t count = sections[i].sh_size / sizeof (Elf64_Sym);
            for (size_t k = 0; k < count; ++k)
            {
                // Names whose offset lies past the string table's size are skipped.
                if (ELF64_ST_TYPE (symbols[k].st_info) != STT_FUNC || symbols[k].st_name >= names.sh_size)
                    continue;
                const char* name = bytes.data() + names.sh_offset + symbols[k].st_name;
                const CodeRange range { base + symbols[k].st_value, base + symbols[k].st_value + symbols[k].st_size };
                for (const auto& [function, caller] : functions)
                {
                    if (std::strcmp (name, function) == 0)
                        found.push_back ({ range, caller });
                    // Caller names are looked up in the same symbol table, so a caller must be a
                    // function of this module too.
                    if (caller != nullptr && std::strcmp (name, caller) == 0)
                        callers.push_back ({ range, caller });
                }
            }
        }
        for (const auto& f : found)
        {
            const int a = numAllowed.load();
            if (a >= maxRanges)
                break;
            // Left at zero when no caller is named, which origin reads as "any caller".
            CodeRange callerRange;
            // If several symbols carry the caller's name, the last one found is used.
            for (const auto& c : callers)
                if (f.caller != nullptr && std::strcmp (c.caller, f.caller) == 0)
                    callerRange = c.range;
            // A function whose named caller was not found is not allowed at all.
            if (f.caller != nullptr && callerRange.end == 0)
                continue;
            bool known = false;
            // An allowance with the same function start and caller start is not added twice; once
            // 32 are stored the loop ends.
            for (int k = 0; k < a; ++k)
                known = known || (allowed[k].begin == f.range.begin && allowedCallers[k].begin == callerRange.begin);
            if (known)
                continue;
            allowed[a] = f.range;
            allowedCallers[a] = callerRange;
            numAllowed.store (a + 1, std::memory_order_release);
        }
    }

    void watchOtherThreads()
    {
        // Clears what earlier runs remembered before turning remembering on again.
        for (auto& slot : elsewhere)
            slot.store (0, std::memory_order_relaxed);
        watchingOthers.store (true);
    }

    void hostCallThatNeverOverlapsABlock (const std::function<void()>& call)
    {
        const bool was = record.hostCallWithoutBlocks;
        // The previous value is restored afterwards, so nested calls keep the outer setting.
        record.hostCallWithoutBlocks = true;
        call();
        record.hostCallWithoutBlocks = was;
    }

    // The worker thread starts in loop() as soon as the object is built.
    AudioThread::AudioThread() : thread ([this] { loop(); }) {}

    AudioThread::~AudioThread()
    {
        {
            // quit is set under the mutex so the waiting predicate in loop() cannot miss it.
            std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    AudioThreadCounts AudioThread::run (const std::function<void()>& block)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Only a pointer to block is kept; it stays valid because run waits until the worker sets
        // done.
        job = &block;
        done = false;
        wake.notify_all();
        // The same condition variable serves both directions; the caller sleeps until done, and
        // result, written before done, is then read under the lock.
        wake.wait (lock, [this] { return done; });
        return result;
    }

    void AudioThread::loop()
    {
        // Marks the worker as watched even between blocks, so its own locks never enter the shared
        // set.
        record.audio = true;
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return quit || job != nullptr; });
            if (quit)
                return;
            const auto* block = job;
            job = nullptr;
            // The mutex is released while the block runs, and the scope ends before it is locked
            // again, so this thread's own handshake locks are never counted.
            lock.unlock();
            {
                AudioThreadScope scope;
                (*block)();
                // Counts are taken before the scope's destructor switches counting off.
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
    // Stored with a plain store; pthread_mutex_lock keeps its own lazy fallback.
    realLock.store (reinterpret_cast<LockFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock")));
    // The first backtrace loads the unwinder; later ones allocate nothing.
    void* frames[4];
    // Done here, outside any watched thread, so the one-time cost of loading the unwinder is never
    // counted.
    backtrace (frames, 4);
}
