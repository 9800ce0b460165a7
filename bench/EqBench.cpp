// Output EQ and chorus cost: prints the real-time factor and the cost per
// sample of six busy EQ bands (steady and while a band is being dragged), of
// the sample-by-sample path, and of the chorus. Not a test: figures only.

#include "engine/ChorusEngine.h"
#include "engine/EqFilterAdvanced.h"
#include "effects/KivParametricEq.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
    constexpr float rate = 48000.0f;
    constexpr int blockSize = 256;
    constexpr int seconds = 10;

    // Process CPU time, not wall-clock time, so time spent waiting while other programs run is not
    // counted.
    double cpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    // Writes bands 0 to 5, so the array must already hold at least six entries, as main makes
    // sure.
    void busyBands (juce::Array<EqSetting>& bands)
    {
        // slope and mode go to setDbOctave and setMode as they stand.
        struct Setting { EqSetting::Type type; float frequency, q, gain; int slope, mode; };
        const Setting settings[] = {
            { EqSetting::HighPass, 40, 0.7f, 0, 5, 0 },     { EqSetting::LowShelf, 120, 0.7f, 4, 1, 3 },
            { EqSetting::Bell, 800, 0.7f, 6, 2, 0 },        { EqSetting::Bell, 3000, 2.0f, -4, 0, 4 },
            { EqSetting::HighShelf, 9000, 0.7f, 3, 2, 0 },  { EqSetting::LowPass, 18000, 0.7f, 0, 3, 0 },
        };
        for (int i = 0; i < 6; ++i)
        {
            auto& band = bands.getReference (i);
            const auto& s = settings[i];
            band.setType (s.type);
            band.setFrequency (s.frequency);
            band.setQ (s.q);
            band.setGain (s.gain);
            band.setDbOctave (s.slope);
            band.setMode (s.mode);
            band.setOn (true);
            band.setEnabled (true);
        }
    }

    void report (const char* what, double cpu, double audioSeconds)
    {
        // Real-time factor is audio seconds over CPU seconds. Cost per sample is CPU seconds over
        // the number of samples per channel. For example, 10 s of audio in 0.1 s of CPU gives 100x
        // real time and 0.1 / 480000, about 208 ns per sample.
        std::printf ("%-44s %8.1f x real time  %7.1f ns/sample\n", what, audioSeconds / cpu, cpu / (audioSeconds * rate) * 1.0e9);
    }
}

int main()
{
    juce::Array<EqSetting> bands;
    for (int i = 0; i < 6; ++i)
        bands.add (EqSetting());
    busyBands (bands);
    KivParametricEq<EqFilterAdvanced> eq (bands);
    for (auto* f : eq.filters)
        f->setSampleRate (rate);
    eq.setMaximumBlockSize (blockSize);

    std::vector<float> left (blockSize), right (blockSize);
    // 10 * 48000 / 256 gives 1875 blocks, each 256 samples long.
    const int blocks = (int) (seconds * rate / blockSize);
    unsigned seed = 1;
    const auto fill = [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Linear congruential generator seeded with 1, so every run and every case gets the
            // same noise.
            seed = seed * 1664525u + 1013904223u;
            // seed >> 9 is below 2^23, so the left channel lies in about -0.8 to +0.04. The right
            // channel is the exact negative of the left.
            left[(size_t) i] = (float) (seed >> 9) * 1.0e-7f - 0.8f;
            right[(size_t) i] = -left[(size_t) i];
        }
    };

    double start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        fill();
        eq.processBuffer (left.data(), right.data(), blockSize);
    }
    report ("six bands, blocks of 256, steady", cpuSeconds() - start, seconds);

    start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        // Band 2's frequency swings between 400 and 1200 Hz. A full cycle takes about 126 blocks,
        // since 2π / 0.05 ≈ 126.
        bands.getReference (2).setFrequency (800.0f + 400.0f * std::sin ((float) b * 0.05f));
        fill();
        eq.processBuffer (left.data(), right.data(), blockSize);
    }
    report ("six bands, blocks of 256, flat top dragged", cpuSeconds() - start, seconds);

    start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        fill();
        for (int i = 0; i < blockSize; ++i)
            eq.process (left[(size_t) i], right[(size_t) i]);
    }
    report ("six bands, sample by sample", cpuSeconds() - start, seconds);

    ChorusEngine chorus;
    chorus.setUpChorus (rate);
    start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        fill();
        for (int i = 0; i < blockSize; ++i)
            chorus.process (left[(size_t) i], right[(size_t) i], 2);
    }
    report ("chorus, mode 2", cpuSeconds() - start, seconds);

    // Prints samples from the final buffers, so the processed output is used.
    std::printf ("(check %g)\n", (double) left[0] + right[5]);
    return 0;
}
