// Delay and reverb cost: nanoseconds per stereo sample and share of one core
// at 48 kHz for each effect on its own, and the storage each instance holds.
// Not a test: figures only.

#include "core/KivCore.h"
#include "engine/DelayEngine.h"
#include "engine/ReverbEngine.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
    constexpr float rate = 48000.0f;
    constexpr int blockSize = 256;
    constexpr int seconds = 20;

    void setParameter (KivCore& core, const juce::String& id, float realValue)
    {
        if (auto* p = core.params->getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    template <typename Engine>
    double nanosecondsPerSample (Engine& engine)
    {
        std::vector<float> left (blockSize), right (blockSize);
        juce::Random random (1);
        const int blocks = seconds * (int) rate / blockSize;

        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = random.nextFloat() - 0.5f;
                right[(size_t) i] = random.nextFloat() - 0.5f;
            }
            engine.processBlock (left.data(), right.data(), blockSize);
        }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / ((double) blocks * blockSize);
    }

    void report (const char* name, double ns)
    {
        std::printf ("%-8s %7.1f ns/sample  %5.2f %% of a core at %.0f Hz\n", name, ns, ns * rate * 1e-7, (double) rate);
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    KivCore core;
    setParameter (core, "delayOn", 1);
    setParameter (core, "delayFeedback", 0.6f);
    setParameter (core, "reverbOn", 1);
    setParameter (core, "reverbSize", 0.8f);
    core.delayEngine->setSampleRate (rate);
    core.reverbEngine->initialize (rate);

    report ("delay", nanosecondsPerSample (*core.delayEngine));
    report ("reverb", nanosecondsPerSample (*core.reverbEngine));

    int fdnSamples = 0;
    for (int g = 0; g < KivFdn::numGroups; ++g)
        for (int k = 0; k < KivFdn::linesPerGroup; ++k)
            fdnSamples += 2 * core.reverbEngine->getFdn().getLineLength (g, k);
    const double delayBytes = 2.0 * core.delayEngine->getLeft().getLength() * sizeof (float);
    const double reverbBytes = (fdnSamples + 2.0 * (int) rate) * sizeof (float);
    std::printf ("storage at %.0f Hz: delay %.2f MB, reverb %.2f MB\n", (double) rate, delayBytes / 1e6, reverbBytes / 1e6);
    return 0;
}
