// EQ bands replaced whole by state loaders on the host's threads while the
// graph copies them on the message thread, built with ThreadSanitizer: any
// data race aborts the run. Every copy is one write's band, never a mix.

#include "EqSetting.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
    // Every field follows from k, so a copy mixing two writes shows.
    EqSetting bandFor (int k)
    {
        EqSetting band;
        band.on = (k & 1) != 0;
        band.enabled = (k & 2) != 0;
        band.gain = (float) (k % 36);
        band.gainScale = 1.0f + (float) (k % 7);
        band.dbOctave = k % 6;
        band.mode = k % 5;
        band.frequency = 20.0f + (float) k;
        band.q = 0.5f + (float) (k % 9);
        band.type = (EqSetting::Type) (k % 9);
        band.dynamicEnabled = (k & 4) != 0;
        band.dynamicAutoThreshold = (k & 8) != 0;
        band.dynamicRange = -(float) (k % 13);
        band.dynamicSideChain = (k & 16) != 0;
        band.dynamicThreshold = -(float) (k % 17);
        band.dynamicAttack = (float) (k % 19);
        band.dynamicRelease = (float) (k % 23);
        band.crossoverFilter = (k & 32) != 0;
        band.visibleDecibelRange = 4.0f + (float) (k % 29);
        return band;
    }

    bool same (const EqSetting& a, const EqSetting& b)
    {
        return a.on == b.on && a.enabled == b.enabled && a.gain == b.gain && a.gainScale == b.gainScale
            && a.dbOctave == b.dbOctave && a.mode == b.mode && a.frequency == b.frequency && a.q == b.q
            && a.type == b.type && a.dynamicEnabled == b.dynamicEnabled && a.dynamicAutoThreshold == b.dynamicAutoThreshold
            && a.dynamicRange == b.dynamicRange && a.dynamicSideChain == b.dynamicSideChain
            && a.dynamicThreshold == b.dynamicThreshold && a.dynamicAttack == b.dynamicAttack
            && a.dynamicRelease == b.dynamicRelease && a.crossoverFilter == b.crossoverFilter
            && a.visibleDecibelRange == b.visibleDecibelRange;
    }
}

int main()
{
    constexpr int rounds = 20000;
    EqSetting band;
    band.storeWhole (bandFor (0));
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, copies { 0 }, changes { 0 };

    // Two hosts' threads restoring states into the same band take turns; they
    // start once the graph copies, and let it in now and then.
    auto loader = [&] (int first) {
        while (copies.load() == 0)
            std::this_thread::yield();
        for (int k = first; k < rounds; k += 2)
        {
            band.storeWhole (bandFor (k));
            if (k % 64 < 2)
                std::this_thread::yield();
        }
    };
    std::thread loaderA (loader, 1), loaderB (loader, 2);

    std::thread graph ([&] {
        EqSetting drawn;
        std::uint32_t last = 1;
        while (! done.load())
        {
            const auto sequence = band.copyWhole (drawn);
            const int k = (int) drawn.frequency - 20;
            if (k < 0 || k >= rounds || ! same (drawn, bandFor (k)) || (sequence & 1u) != 0)
                ++torn;
            if (sequence != last)
                ++changes;
            last = sequence;
            ++copies;
        }
    });

    loaderA.join();
    loaderB.join();
    done = true;
    graph.join();

    EqSetting result;
    const auto sequence = band.copyWhole (result);
    const bool lastWhole = same (result, bandFor (rounds - 1)) || same (result, bandFor (rounds - 2));
    std::printf ("%d copies, %d changes seen, %d torn, sequence %u\n", copies.load(), changes.load(), torn.load(), sequence);
    if (torn.load() != 0 || changes.load() < 2 || ! lastWhole || sequence != 2u * (rounds + 0u))
    {
        std::printf ("FAILED\n");
        return 1;
    }
    return 0;
}
