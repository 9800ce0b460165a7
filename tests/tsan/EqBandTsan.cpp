// EQ bands replaced whole by state loaders on the host's threads while the
// graph copies them on the message thread, built with ThreadSanitizer: any
// data race aborts the run. Every copy is one write's band, never a mix.
// Then a restore against the audio thread's rendering, the graph's reads and
// an edit on the message thread: no race, and the sound stays finite.

#include "engine/EqFilterAdvanced.h"
#include "engine/EqSetting.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Every field follows from k, so a copy mixing two writes shows.
    EqSetting bandFor (int k)
    {
        EqSetting band;
        band.on = (k & 1) != 0;
        band.enabled = (k & 2) != 0;
        band.gain = (float) (k % 36);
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
        return band;
    }

    bool same (const EqSetting& a, const EqSetting& b)
    {
        return a.on == b.on && a.enabled == b.enabled && a.gain == b.gain
            && a.dbOctave == b.dbOctave && a.mode == b.mode && a.frequency == b.frequency && a.q == b.q
            && a.type == b.type && a.dynamicEnabled == b.dynamicEnabled && a.dynamicAutoThreshold == b.dynamicAutoThreshold
            && a.dynamicRange == b.dynamicRange && a.dynamicSideChain == b.dynamicSideChain
            && a.dynamicThreshold == b.dynamicThreshold && a.dynamicAttack == b.dynamicAttack
            && a.dynamicRelease == b.dynamicRelease && a.crossoverFilter == b.crossoverFilter;
    }

    int loadersAgainstTheGraph()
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

    // A restore on a host's thread, as the state loader does it: each band
    // built aside, stored whole, then handed to the processing by its flags.
    int restoreAgainstRenderingAndTheGraph()
    {
        constexpr int numBands = 4, blockSize = 256, restores = 3000;
        std::vector<EqSetting> bands ((size_t) numBands);
        std::vector<std::unique_ptr<EqFilterAdvanced>> filters;
        for (auto& band : bands)
        {
            band.storeWhole (bandFor (3));
            filters.push_back (std::make_unique<EqFilterAdvanced> (band));
            filters.back()->setSampleRate (48000.0f);
        }
        std::atomic<bool> done { false };
        std::atomic<int> blocks { 0 }, unfinite { 0 }, torn { 0 };

        std::thread audio ([&] {
            std::array<float, blockSize> left {}, right {};
            unsigned noise = 1;
            while (! done.load())
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    left[(size_t) i] = right[(size_t) i] = (float) (noise >> 9) / 8388608.0f - 1.0f;
                }
                for (size_t b = 0; b < bands.size(); ++b)
                    if (bands[b].on && bands[b].enabled && bands[b].mode == 0)
                        filters[b]->processBuffer (left.data(), right.data(), blockSize);
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                        ++unfinite;
                ++blocks;
            }
        });

        std::thread graph ([&] {
            EqSetting drawn;
            EqFilterAdvanced curve (drawn);
            curve.setSampleRate (48000.0f);
            while (! done.load())
                for (auto& band : bands)
                {
                    band.copyWhole (drawn);
                    const int k = (int) drawn.frequency - 20;
                    if (! same (drawn, bandFor (k)))
                        ++torn;
                    curve.updateSettingsDirectViewEq (drawn.gain);
                    (void) curve.getMagnitudeInDecibel (1000.0f);
                    // The handles' hit test reads the live band field by field.
                    (void) (band.on && band.gain > 100.0f);
                }
        });

        // The editor edits a band's flags between restores; its writes need
        // no sequence, only whole values.
        std::thread editor ([&] {
            for (int k = 0; ! done.load(); ++k)
            {
                bands[0].cutBypass = (k & 1) != 0;
                (void) bands[0].type.load();
                std::this_thread::yield();
            }
        });

        std::thread host ([&] {
            while (blocks.load() == 0)
                std::this_thread::yield();
            for (int k = 0; k < restores; ++k)
                for (auto& band : bands)
                {
                    band.storeWhole (bandFor (k * numBands + (int) (&band - bands.data()) + 100));
                    band.markDirty();
                    band.dynamicDirty = true;
                }
            while (blocks.load() < 50)
                std::this_thread::yield();
            done = true;
        });

        host.join();
        audio.join();
        graph.join();
        editor.join();
        std::printf ("%d blocks rendered against %d restores, %d unfinite samples, %d torn copies\n",
                     blocks.load(), restores, unfinite.load(), torn.load());
        return unfinite.load() == 0 && torn.load() == 0 ? 0 : 1;
    }
}

int main()
{
    const int failures = loadersAgainstTheGraph() + restoreAgainstRenderingAndTheGraph();
    if (failures != 0)
        std::printf ("FAILED\n");
    return failures == 0 ? 0 : 1;
}
