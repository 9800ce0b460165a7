#pragma once

// Counts heap allocations made by the calling thread while a scope is open.
// The host test program replaces malloc and friends to see them, including
// those made inside the loaded plug-in module.

#include <cstddef>

namespace kivtest
{
    class AllocationScope
    {
    public:
        AllocationScope();
        ~AllocationScope();
        size_t count() const;
    };
}
