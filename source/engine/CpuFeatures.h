#pragma once

/** Whether the processor has AVX: the engine's kernels choose their AVX forms
    at run time, so that the modules load on any x86-64. */
inline bool processorHasAvx() noexcept
{
    __builtin_cpu_init(); // may run before the library's own start-up code
    return __builtin_cpu_supports ("avx");
}

/** Whether the processor (and the system) has AVX-512 with the 128- and 256-bit
    forms and the mask moves (F, VL, DQ, BW, as every AVX-512 server processor):
    the filter bank's widest form runs two banks in one vector there. */
inline bool processorHasAvx512() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
           && __builtin_cpu_supports ("avx512bw");
}

/** Whether the processor has AVX and FMA: the voice filter's multiply-adds then
    round once, in every form of it. */
inline bool processorHasFma() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
}

/** Whether 512-bit work keeps the core's clock: AVX-512 with VBMI2 (Intel's Ice Lake and later,
    AMD's Zen 4 and later). Intel's first AVX-512 server cores (Skylake, Cascade Lake, Cooper Lake)
    lack VBMI2 and lower the whole core's clock while 512-bit multiplications run, so the 16-lane
    forms are off there unless asked for. */
inline bool processorKeepsClockUnderAvx512() noexcept
{
    __builtin_cpu_init();
    return processorHasAvx512() && __builtin_cpu_supports ("avx512vbmi2");
}
