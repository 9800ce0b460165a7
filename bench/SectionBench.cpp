// Oscillator-section cost: twelve voices' sections one by one (scalar) and in
// lanes (without and with AVX), ns per 2x-rate sample for all twelve, and the
// ratio to the scalar figure of the same run. Figures only.

#include "engine/ParamHelper.h"
#include "engine/voice/Dco.h"
#include "engine/voice/DcoLanes.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
    double cpuNow()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }
}

int main()
{
    ParamHelper p;
    p.dco1Waveform = 3;
    p.dco2Waveform = 3;
    p.dco2CrossMod = 2;
    constexpr int voices = lanes::voices, n = 2000000;

    std::vector<std::unique_ptr<Dco>> scalar;
    for (int v = 0; v < voices; ++v)
    {
        scalar.push_back (std::make_unique<Dco> (p));
        scalar.back()->setSampleRate (96000.0f);
    }
    float sink = 0.0f;
    double start = cpuNow();
    for (int i = 0; i < n; ++i)
        for (int v = 0; v < voices; ++v)
        {
            float out;
            scalar[(size_t) v]->process (out, 40.0f + (float) v, 47.0f + (float) v, 0.7f, 0.6f);
            sink += out;
        }
    const double scalarNs = (cpuNow() - start) * 1.0e9 / n;

    lanes::Fv pitch1, pitch2;
    for (int v = 0; v < voices; ++v)
    {
        pitch1.set (v, 40.0f + (float) v);
        pitch2.set (v, 47.0f + (float) v);
    }
    lanes::Fv acc;
    const auto lanesNs = [&] (lanes::Mv active)
    {
        DcoLanes bank (p);
        bank.setSampleRate (96000.0f);
        const double begin = cpuNow();
        for (int i = 0; i < n; ++i)
        {
            lanes::Fv out;
            bank.process (out, pitch1, pitch2, 0.7f, 0.6f, active);
            acc += out;
        }
        return (cpuNow() - begin) * 1.0e9 / n;
    };

    // All twelve, and five sounding with the others idle (the usual case while playing).
    const lanes::Mv all = lanes::Mv::fromBits (lanes::allVoices);
    const lanes::Mv some = lanes::Mv::fromBits (0b100101010010);
    std::printf ("twelve oscillator sections (saw, saw, sync and cross-mod), one 2x sample\n");
    std::printf ("  scalar:        %7.1f ns\n", scalarNs);
    for (const bool avx : { false, true })
    {
        if (DcoLanes::useAvx (avx) != avx)
            continue;
        const double allNs = lanesNs (all), someNs = lanesNs (some);
        std::printf ("  lanes%s %7.1f ns (%.3f of scalar), five of twelve: %.1f ns (%.3f)\n", avx ? ", AVX: " : ", SSE2:",
                     allNs, allNs / scalarNs, someNs, someNs / scalarNs);
    }
    DcoLanes::useAvx (true);
    for (int v = 0; v < voices; ++v)
        sink += acc.get (v);
    if (sink == 1.0f)
        std::printf (" \n");
    return 0;
}
