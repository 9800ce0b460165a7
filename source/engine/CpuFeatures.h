#pragma once

/** Whether the processor has AVX: the engine's kernels choose their AVX forms
    at run time, so that the modules load on any x86-64. */
inline bool processorHasAvx() noexcept
{
    __builtin_cpu_init(); // may run before the library's own start-up code
    return __builtin_cpu_supports ("avx");
}
