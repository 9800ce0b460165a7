// Oscillator-section cost: twelve voices' sections one by one (scalar) and in
// lanes, ns per 2x-rate sample for all twelve. Figures only.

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

    DcoLanes bank (p);
    bank.setSampleRate (96000.0f);
    lanes::Fv pitch1, pitch2;
    for (int v = 0; v < voices; ++v)
    {
        pitch1.set (v, 40.0f + (float) v);
        pitch2.set (v, 47.0f + (float) v);
    }
    const lanes::Mv active = lanes::Mv::fromBits (lanes::allVoices);
    lanes::Fv acc;
    start = cpuNow();
    for (int i = 0; i < n; ++i)
    {
        lanes::Fv out;
        bank.process (out, pitch1, pitch2, 0.7f, 0.6f, active);
        acc += out;
    }
    const double laneNs = (cpuNow() - start) * 1.0e9 / n;

    // Five voices sounding, the others idle (the usual case while playing).
    const lanes::Mv some = lanes::Mv::fromBits (0b100101010010);
    start = cpuNow();
    for (int i = 0; i < n; ++i)
    {
        lanes::Fv out;
        bank.process (out, pitch1, pitch2, 0.7f, 0.6f, some);
        acc += out;
    }
    const double someNs = (cpuNow() - start) * 1.0e9 / n;
    for (int v = 0; v < voices; ++v)
        sink += acc.get (v);

    std::printf ("twelve oscillator sections (saw, saw, sync and cross-mod), one 2x sample\n");
    std::printf ("  scalar: %7.1f ns\n  lanes:  %7.1f ns (five of twelve: %.1f ns)%s\n", scalarNs, laneNs, someNs,
                 sink == 1.0f ? " " : "");
    return 0;
}
