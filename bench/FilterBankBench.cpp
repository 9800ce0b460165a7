// Voice filter cost for twelve voices: twelve scalar filters against three
// four-lane banks, in ns per host sample. Not a test: figures only.

#include "engine/voice/FilterBank.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include <xmmintrin.h>

namespace
{
    constexpr float rate = 48000.0f;
    // 96000 samples, which is two seconds at the host rate.
    constexpr int samples = 48000 * 2;
    constexpr int voices = 12;

    double cpuNow()
    {
        timespec t {};
        // Counts the CPU time of this thread only.
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** Detuned saws at 2x with a slow cutoff sweep, as a busy patch feeds the filter. */
    struct Feed
    {
        // Four streams per voice, fed as a0, a1, b0 and b1 below.
        std::vector<float> in[voices][4];
        std::vector<float> cutoff[voices];

        explicit Feed (float level)
        {
            for (int v = 0; v < voices; ++v)
            {
                float phase = 0.0f;
                // Phase step per 2x sample. Voice 0 runs at 55 Hz and voice 11 at 55 + 17*11 = 242
                // Hz.
                const float inc = (55.0f + 17.0f * (float) v) / (2.0f * rate);
                for (auto& channel : in[v])
                    channel.resize (samples);
                cutoff[v].resize (samples);
                for (int n = 0; n < samples; ++n)
                {
                    for (int i = 0; i < 4; ++i)
                    {
                        // Worked through: after i 0 and 1 the phase sits at steps 1 and 2. i 2
                        // steps back and forward again, giving step 2 once more, and i 3 gives
                        // step 3. So A gets steps 1 and 2, and B gets steps 2 and 3.
                        if (i == 2)
                            phase -= inc; // channel B repeats the same two 2x samples
                        phase += inc;
                        phase -= phase >= 1.0f ? 1.0f : 0.0f;
                        in[v][i][(size_t) n] = level * (2.0f * phase - 1.0f);
                    }
                    // One more step after the loop, so each host sample moves the phase four steps
                    // in all.
                    phase += inc;
                    phase -= phase >= 1.0f ? 1.0f : 0.0f;
                    // Cutoff moves every 2000 samples through seven levels from 0.5 up to about
                    // 0.843, offset by the voice number. At n 0, voice 3 gets 0.5 + 0.4*3/7, about
                    // 0.671.
                    cutoff[v][(size_t) n] = 0.5f + 0.4f * (float) ((n / 2000 + v) % 7) / 7.0f;
                }
            }
        }
    };

    // The same resonance and raw resonance go to every filter, scalar and bank alike.
    constexpr float resonance = 0.93f, raw = 0.85f;

    double scalarNs (const Feed& feed, int activeVoices)
    {
        // One scalar filter per voice, but only the first activeVoices are run.
        std::vector<FilterHandler> filters ((size_t) voices);
        for (auto& f : filters)
            f.setSampleRate (rate);
        float sink = 0.0f;
        const double start = cpuNow();
        for (int n = 0; n < samples; ++n)
            for (int v = 0; v < activeVoices; ++v)
            {
                float a, b;
                const auto& in = feed.in[v];
                const auto i = (size_t) n;
                filters[(size_t) v].process (in[0][i], in[1][i], in[2][i], in[3][i], feed.cutoff[v][i], resonance, raw, false, a, b);
                sink += a + b;
            }
        const double ns = 1.0e9 * (cpuNow() - start) / samples;
        // The comparison keeps the sum in use, so the filtering it depends on is not dropped.
        if (sink == 12345.0f)
            std::puts ("");
        return ns;
    }

    /** Three banks; together: one processBanks call for the groups with an active voice. */
    double bankNs (const Feed& feed, int activeVoices, bool avx, bool fused, bool together)
    {
        // Three banks of four lanes each cover the twelve voices.
        std::array<FilterBank, voices / 4> banks;
        for (auto& b : banks)
        {
            b.setSampleRate (rate);
            b.useAvx (avx);
            b.useFma (fused);
        }
        lanes::f4 sink {};
        const double start = cpuNow();
        for (int n = 0; n < samples; ++n)
        {
            // Only banks with at least one active lane go in busy. Their inputs are packed into
            // in[] in the same order. With 4 voices active, group 0 fills in[0], and groups 1 and
            // 2 write into in[1] without being counted.
            FilterBank* busy[voices / 4];
            FilterBank::Input in[voices / 4];
            int count = 0;
            for (int g = 0; g < voices / 4; ++g)
            {
                auto& x = in[count];
                for (int lane = 0; lane < 4; ++lane)
                {
                    const int v = 4 * g + lane;
                    const auto i = (size_t) n;
                    x.a0[lane] = feed.in[v][0][i];
                    x.a1[lane] = feed.in[v][1][i];
                    x.b0[lane] = feed.in[v][2][i];
                    x.b1[lane] = feed.in[v][3][i];
                    x.cutoff[lane] = feed.cutoff[v][i];
                    // Lane mask: all bits set (-1) for a live voice, 0 for an idle one. With 10
                    // voices, group 2 has lanes 8 and 9 live and lanes 10 and 11 idle.
                    x.active[lane] = v < activeVoices ? -1 : 0;
                }
                x.resonance = lanes::splat (resonance);
                x.rawResonance = lanes::splat (raw);
                if (lanes::any (x.active))
                    busy[count++] = &banks[(size_t) g];
            }

            lanes::f4 a[voices / 4], b[voices / 4];
            // With together set, every busy bank runs in one processBanks call. Without it, each
            // busy bank gets its own process call.
            if (together)
                FilterBank::processBanks (busy, in, count, false, a, b);
            else
                for (int g = 0; g < count; ++g)
                    busy[g]->process (in[g].a0, in[g].a1, in[g].b0, in[g].b1, in[g].cutoff, in[g].resonance, in[g].rawResonance, false,
                                      in[g].active, a[g], b[g]);
            for (int g = 0; g < count; ++g)
                sink += a[g] + b[g];
        }
        const double ns = 1.0e9 * (cpuNow() - start) / samples;
        if (sink[0] == 12345.0f)
            std::puts ("");
        return ns;
    }

    /** Three banks through processSpan, in runs of 32 host samples, as the voices call it;
        fused: with FMA; wide: two banks in one 16-lane vector where every lane is in use (AVX-512). */
    double spanNs (const Feed& feed, int activeVoices, bool fused, bool wide)
    {
        // A static switch that holds for every bank, so each call sets it for its own run.
        FilterBank::useAvx512 (wide);
        constexpr int run = 32, groups = voices / 4;
        std::array<FilterBank, groups> banks;
        for (auto& b : banks)
        {
            b.setSampleRate (rate);
            b.useFma (fused);
        }
        // Sample i of group g sits at in[i][g]. Seen from &in[0][g], consecutive samples therefore
        // lie groups entries apart, and that stride is what processSpan is given.
        static FilterBank::Input in[run][groups];
        static lanes::f4 outA[run][groups], outB[run][groups];
        lanes::f4 sink {};
        const double start = cpuNow();
        // 96000 divides by 32, so all 3000 runs are whole and no samples are left over.
        for (int n0 = 0; n0 + run <= samples; n0 += run)
        {
            int count = 0;
            FilterBank* busy[groups];
            const FilterBank::Input* inputs[groups];
            lanes::f4* a[groups];
            lanes::f4* b[groups];
            for (int g = 0; g < groups; ++g)
            {
                // A group counts as busy when any of its lanes is active at any of the 32 samples.
                bool any = false;
                for (int i = 0; i < run; ++i)
                {
                    auto& x = in[i][g];
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        const int v = 4 * g + lane;
                        const auto at = (size_t) (n0 + i);
                        x.a0[lane] = feed.in[v][0][at];
                        x.a1[lane] = feed.in[v][1][at];
                        x.b0[lane] = feed.in[v][2][at];
                        x.b1[lane] = feed.in[v][3][at];
                        x.cutoff[lane] = feed.cutoff[v][at];
                        x.active[lane] = v < activeVoices ? -1 : 0;
                    }
                    x.resonance = lanes::splat (resonance);
                    x.rawResonance = lanes::splat (raw);
                    any = any || lanes::any (x.active);
                }
                if (any)
                {
                    busy[count] = &banks[(size_t) g];
                    // Unlike bankNs, nothing is copied: each busy bank points at its own column,
                    // so idle groups are just skipped.
                    inputs[count] = &in[0][g];
                    a[count] = &outA[0][g];
                    b[count++] = &outB[0][g];
                }
            }
            FilterBank::processSpan (busy, inputs, count, run, groups, false, a, b);
            for (int i = 0; i < run; ++i)
                for (int g = 0; g < count; ++g)
                    sink += a[g][i * groups] + b[g][i * groups];
        }
        const double ns = 1.0e9 * (cpuNow() - start) / samples;
        if (sink[0] == 12345.0f)
            std::puts ("");
        return ns;
    }

    /** One voice alone through processLate, as a lone note runs (its two stages side by side). */
    double loneNs (const Feed& feed, bool fused)
    {
        FilterBank bank;
        bank.setSampleRate (rate);
        bank.useFma (fused);
        lanes::f4 sink {};
        FilterBank::Input x {};
        // Only lane 0 is live, as with a single note.
        x.active = lanes::i4 { -1, 0, 0, 0 };
        x.resonance = lanes::splat (resonance);
        x.rawResonance = lanes::splat (raw);
        const double start = cpuNow();
        for (int n = 0; n < samples; ++n)
        {
            const auto i = (size_t) n;
            x.a0[0] = feed.in[0][0][i];
            x.a1[0] = feed.in[0][1][i];
            x.b0[0] = feed.in[0][2][i];
            x.b1[0] = feed.in[0][3][i];
            x.cutoff[0] = feed.cutoff[0][i];
            lanes::f4 a, b;
            // Output is added only when processLate returns true.
            if (bank.processLate (x, false, a, b))
                sink += a + b;
        }
        const double ns = 1.0e9 * (cpuNow() - start) / samples;
        if (sink[0] == 12345.0f)
            std::puts ("");
        return ns;
    }
}

int main()
{
    _mm_setcsr (_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as the audio thread runs

    // Each call on a temporary bank reports whether the feature can be turned on. When AVX is
    // unavailable, the "with AVX" column repeats the plain bank case.
    const bool avx = FilterBank().useAvx (true);
    const bool fma = FilterBank().useFma (true);
    std::printf ("voice filter, 48 kHz host rate, ns per host sample (lower is better), best of three\n");
    // Only the reported availability is kept from this call; every spanNs call sets the switch
    // again for its own run.
    const bool wide = FilterBank::useAvx512 (true);
    std::printf ("banks: process per bank without AVX, %s; then processBanks (all banks in one call, the\n"
                 "fastest form), its speed-up over scalar, and processSpan (all banks, 32 samples a call, as the\n"
                 "voices run them) in 8-lane vectors, %s and %s\n",
                 avx ? "with AVX" : "(no AVX here: repeated)", fma ? "with FMA" : "(no FMA here: repeated)",
                 wide ? "with two banks in 16 lanes (AVX-512, FMA)" : "(no AVX-512 here: repeated)");
    std::printf ("%-30s %10s %10s %10s %12s %8s %10s %10s %10s\n", "case", "12 scalar", "3 banks", "with AVX", "processBanks",
                 "speed-up", "span AVX", "span FMA", "16 lanes");
    // Six cases: two input levels times three voice counts. The feed is rebuilt for each case.
    for (const float level : { 0.2f, 8.0f })
        for (const int active : { 12, 10, 4 })
        {
            const Feed feed (level);
            // Every figure starts huge, so the first of the three runs always replaces it.
            double s = 1.0e30, b = 1.0e30, w = 1.0e30, t = 1.0e30, r = 1.0e30, rf = 1.0e30, r16 = 1.0e30;
            for (int run = 0; run < 3; ++run) // the machine may be shared
            {
                s = std::min (s, scalarNs (feed, active));
                b = std::min (b, bankNs (feed, active, false, false, false));
                w = std::min (w, bankNs (feed, active, avx, false, false));
                // The processBanks column, with AVX and FMA wherever they are available.
                t = std::min (t, bankNs (feed, active, avx, fma, true));
                r = std::min (r, spanNs (feed, active, false, false));
                rf = std::min (rf, spanNs (feed, active, fma, false));
                r16 = std::min (r16, spanNs (feed, active, fma, wide));
            }
            char name[64];
            std::snprintf (name, sizeof (name), "%d voices, input level %.1f", active, (double) level);
            // Speed-up is scalar time over processBanks time: 120 ns against 40 ns prints 3.00x.
            std::printf ("%-30s %10.1f %10.1f %10.1f %12.1f %7.2fx %10.1f %10.1f %10.1f\n", name, s, b, w, t, s / t, r, rf, r16);
        }
    std::printf ("\none voice alone (processLate, its stages side by side): AVX, %s\n", fma ? "AVX and FMA" : "(no FMA here: repeated)");
    for (const float level : { 0.2f, 8.0f })
    {
        const Feed feed (level);
        double plain = 1.0e30, fused = 1.0e30;
        for (int run = 0; run < 3; ++run)
        {
            plain = std::min (plain, loneNs (feed, false));
            // The fused case uses FMA only when the machine has it, and otherwise repeats the
            // plain run.
            fused = std::min (fused, loneNs (feed, fma));
        }
        std::printf ("input level %.1f: %10.1f %10.1f\n", (double) level, plain, fused);
    }
    return 0;
}
