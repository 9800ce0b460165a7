/*
 * Replaces glibc's allocation entry points, so that each call first notes itself and then hands
 * the request to glibc's own __libc_ functions. Counting is per thread. AllocationScope's
 * constructor zeroes the calling thread's count and turns counting on. Its destructor turns
 * counting off, and count() reads what that thread allocated while the scope was open.
 */
#include "AllocationCounter.h"

#include <csignal>
#include <cstdlib>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    // Both are thread_local, so allocations made by other threads never enter the count of the
    // thread that opened the scope.
    thread_local bool counting = false;
    thread_local size_t allocations = 0;

    // KIV_ALLOCATION_TRAP=1 stops in a debugger at the first counted allocation.
    const bool trap = std::getenv ("KIV_ALLOCATION_TRAP") != nullptr;

    // When KIV_ALLOCATION_TRAP is set, raise stops a debugger with the allocating call on the
    // stack.
    inline void note()
    {
        if (counting)
        {
            ++allocations;
            if (trap)
                raise (SIGTRAP);
        }
    }
}

// glibc lets a program replace these; the plug-in's operator new lands here too.
extern "C" void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    note();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    note();
    return __libc_realloc (p, size);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    note();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12;
}

namespace kivtest
{
    AllocationScope::AllocationScope()
    {
        // Each new scope restarts at zero. The destructor only clears counting, so count() still
        // returns the last total afterwards.
        allocations = 0;
        counting = true;
    }

    AllocationScope::~AllocationScope() { counting = false; }

    size_t AllocationScope::count() const { return allocations; }
}
