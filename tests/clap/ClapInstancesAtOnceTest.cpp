// Instances of the CLAP module made on the main thread, as CLAP asks, then
// rendered on an audio thread each at the same time while the main thread
// keeps making, running and destroying more: each one sounds as one alone.

#include "ClapTestHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace claptest;

namespace
{
    constexpr uint32_t framesPerBlock = 512;
    constexpr int numBlocks = 282; // about three seconds at 48 kHz
    constexpr int numInstances = 4;

    /** A chord held for most of the time; both channels, block after block. */
    std::vector<float> renderChord (Instance& p)
    {
        std::vector<float> sound;
        EventList in, out;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int16_t key : { 48, 55, 60, 64, 67, 71 })
            {
                if (b == 2)
                    in.add (note (CLAP_EVENT_NOTE_ON, key, 0.8, (uint32_t) key));
                if (b == numBlocks - 60)
                    in.add (note (CLAP_EVENT_NOTE_OFF, key, 0.0, (uint32_t) key));
            }
            if (p.process (framesPerBlock, in, out) != CLAP_PROCESS_CONTINUE)
                return {};
            in.clear();
            out.clear();
            sound.insert (sound.end(), p.left.begin(), p.left.begin() + framesPerBlock);
            sound.insert (sound.end(), p.right.begin(), p.right.begin() + framesPerBlock);
        }
        return sound;
    }

    /** An instance with a host of its own, made from the given seed of the C
        library's generator, from which the voices draw their random drift. */
    struct Seeded
    {
        explicit Seeded (unsigned seed)
        {
            std::srand (seed);
            instance = std::make_unique<Instance> (sharedModule(), host);
        }

        Host host;
        std::unique_ptr<Instance> instance;
    };

    long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return (long) i;
        return -1;
    }
}

TEST (ClapInstancesAtOnce, RenderedOnAudioThreadsOfTheirOwnSoundAsOneAlone)
{
    ASSERT_NE (sharedModule().factory, nullptr);

    std::vector<float> alone;
    {
        Seeded first (1);
        ASSERT_TRUE (first.instance->initialised && first.instance->start (48000.0, framesPerBlock));
        alone = renderChord (*first.instance);
    }
    ASSERT_FALSE (alone.empty());
    float peak = 0.0f;
    for (float x : alone)
        peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.01f);

    std::vector<std::unique_ptr<Seeded>> made;
    for (int i = 0; i < numInstances; ++i)
    {
        made.push_back (std::make_unique<Seeded> (1));
        ASSERT_TRUE (made.back()->instance->initialised && made.back()->instance->start (48000.0, framesPerBlock));
    }

    std::vector<std::vector<float>> sounds (numInstances);
    std::atomic<int> waiting { numInstances };
    std::vector<std::thread> audioThreads;
    for (int i = 0; i < numInstances; ++i)
        audioThreads.emplace_back ([&, i]
        {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            sounds[(size_t) i] = renderChord (*made[(size_t) i]->instance);
        });

    // Meanwhile the main thread makes, runs at another rate and destroys more
    // (no early return: the audio threads are still running).
    for (int round = 0; round < 4; ++round)
    {
        Seeded passing ((unsigned) round + 2);
        const bool running = passing.instance->initialised && passing.instance->start (96000.0, 256);
        EXPECT_TRUE (running);
        EventList in, out;
        in.add (note (CLAP_EVENT_NOTE_ON, 60, 0.8, 0));
        for (int b = 0; running && b < 16; ++b)
        {
            EXPECT_EQ (passing.instance->process (256, in, out), CLAP_PROCESS_CONTINUE);
            in.clear();
        }
    }

    for (auto& t : audioThreads)
        t.join();

    for (size_t i = 0; i < sounds.size(); ++i)
        EXPECT_EQ (firstDifference (sounds[i], alone), -1) << "instance " << i << " rendered beside others";
}
