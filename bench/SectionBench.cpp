// Oscillator-section cost: twelve voices' sections one by one (scalar) and in
// lanes (without and with AVX), ns per 2x-rate sample for all twelve, and the
// ratio to the scalar figure of the same run. Figures only.

#include "engine/ParamHelper.h"
#include "engine/voice/Dco.h"
#include "engine/voice/DcoLanes.h"

#include <algorithm>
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

    // Two sections (a unison pair) for one host sample: one after the other, and side by side in one pass;
    // short runs of each in turn (the machine's speed drifts), the median of the rounds' ratios.
    std::vector<DcoLanes> pair; // side by side in one array, as the voices' sections are
    pair.reserve (2);
    DcoLanes& a = pair.emplace_back (p);
    DcoLanes& b = pair.emplace_back (p);
    a.setSampleRate (96000.0f);
    b.setSampleRate (96000.0f);
    const lanes::Fv shifted1 = pitch1 + 0.3f, shifted2 = pitch2 + 0.3f;
    const auto twoNs = [&] (bool twins, int samples)
    {
        DcoLanes::useTwins (twins);
        const double begin = cpuNow();
        for (int i = 0; i < samples; ++i)
        {
            lanes::Fv x0, x1, y0, y1;
            a.processPairs (b, x0, x1, y0, y1, pitch1, pitch2, shifted1, shifted2, 0.7f, 0.6f, all);
            acc += x0 + x1 + y0 + y1;
        }
        return (cpuNow() - begin) * 1.0e9 / samples;
    };
    constexpr int rounds = 41, perRound = 20000;
    std::vector<double> oneByOne, ratios;
    for (int r = 0; r < rounds; ++r)
    {
        const double apart = twoNs (false, perRound), together = twoNs (true, perRound);
        oneByOne.push_back (apart);
        ratios.push_back (together / apart);
    }
    DcoLanes::useTwins (true);
    std::sort (oneByOne.begin(), oneByOne.end());
    std::sort (ratios.begin(), ratios.end());
    std::printf ("two sections, one host sample: one by one %.1f ns, side by side %.3f of that (median of %d rounds; %.3f-%.3f)\n",
                 oneByOne[rounds / 2], ratios[rounds / 2], rounds, ratios[rounds / 4], ratios[3 * rounds / 4]);
    for (int v = 0; v < voices; ++v)
        sink += acc.get (v);
    if (sink == 1.0f)
        std::printf (" \n");
    return 0;
}
