#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/** The ring through which the scope reads the synth's left output.

    Single producer (the audio thread, at the end of each block) and single
    consumer (the scope's timer), with juce::AbstractFifo's protocol: one slot
    always stays empty, so at most capacity - 1 samples are held. */
class ScopeFifo
{
public:
    struct Ring
    {
        static constexpr int capacity = 1000;

        std::atomic<int> readIndex { 0 };  // written by the reader, published after copying
        std::atomic<int> writeIndex { 0 }; // written by the audio thread, published after copying
        juce::AudioBuffer<float> storage { 1, capacity };
    };

    ScopeFifo() { ring.storage.clear(); }

    /** Audio thread. Stores what fits of `samples`, drops the rest. */
    void write (const float* samples, int numSamples) noexcept
    {
        const auto r = ring.readIndex.load();
        const auto w = ring.writeIndex.load();
        const auto freeSpace = w >= r ? Ring::capacity - (w - r) : r - w;
        const auto n = juce::jmin (numSamples, freeSpace - 1);

        if (n <= 0)
            return;

        auto* data = ring.storage.getWritePointer (0);
        const auto firstPart = juce::jmin (Ring::capacity - w, n);
        std::copy (samples, samples + firstPart, data + w);
        std::copy (samples + firstPart, samples + n, data);

        ring.writeIndex.store ((w + n) % Ring::capacity);
    }

    /** Reader side. Copies up to `maxSamples` of the oldest samples into `dest`
        and returns how many. */
    int read (float* dest, int maxSamples) noexcept
    {
        const auto r = ring.readIndex.load();
        const auto w = ring.writeIndex.load();
        const auto ready = w >= r ? w - r : w - r + Ring::capacity;
        const auto n = juce::jmin (ready, maxSamples);

        if (n <= 0)
            return 0;

        const auto* data = ring.storage.getReadPointer (0);
        const auto firstPart = juce::jmin (Ring::capacity - r, n);
        std::copy (data + r, data + r + firstPart, dest);
        std::copy (data, data + (n - firstPart), dest + firstPart);

        ring.readIndex.store ((r + n) % Ring::capacity);
        return n;
    }

    int getNumReady() const noexcept
    {
        const auto r = ring.readIndex.load();
        const auto w = ring.writeIndex.load();
        return w >= r ? w - r : w - r + Ring::capacity;
    }

    Ring ring;
};
