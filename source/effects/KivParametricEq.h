#pragma once

#include "engine/EqSetting.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

/** Runs one band filter per band record and routes each band to both
    channels, one channel, the mid or the side signal. The band array keeps
    its size for the equaliser's life. Processing runs on the audio thread. */
template <typename FilterType>
class KivParametricEq
{
public:
    /** Scratch room for mid/side blocks until the host announces its block size. */
    static constexpr int defaultScratchSize = 4096;

    explicit KivParametricEq (juce::Array<EqSetting>& bandsToProcess) : bands (bandsToProcess)
    {
        for (auto& band : bands)
            filters.add (new FilterType (band));

        setMaximumBlockSize (defaultScratchSize);
    }

    virtual ~KivParametricEq() = default;

    /** Sizes the mid/side scratch; call off the audio thread (prepareToPlay).
        Larger blocks are still handled, in chunks. */
    void setMaximumBlockSize (int numSamples)
    {
        const auto size = static_cast<size_t> (std::max (numSamples, 1));
        if (size > midBuffer.size())
        {
            midBuffer.assign (size, 0.0f);
            sideBuffer.assign (size, 0.0f);
        }
    }

    virtual void process (float& left, float& right)
    {
        const int count = std::min (bands.size(), filters.size());
        for (int i = 0; i < count; ++i)
        {
            const auto& band = bands.getReference (i);
            if (! (band.on && band.enabled))
                continue;

            auto& filter = *filters.getUnchecked (i);
            switch (band.mode)
            {
                case 0: filter.process (left, right); break;
                case 1: filter.process (left); break;
                case 2: filter.process (right); break;
                case 3:
                case 4:
                {
                    float mid = left + right;
                    float side = left - right;
                    filter.process (band.mode == 3 ? mid : side);
                    left = (mid + side) * 0.5f;
                    right = (mid - side) * 0.5f;
                    break;
                }
                default: break;
            }
        }
    }

    virtual void processBuffer (float* left, float* right, int numSamples)
    {
        if (left == nullptr || right == nullptr || numSamples <= 0)
            return;

        const int chunkSize = static_cast<int> (midBuffer.size());
        for (int offset = 0; offset < numSamples; offset += chunkSize)
            processChunk (left + offset, right + offset, std::min (chunkSize, numSamples - offset));
    }

    virtual void process (float& sample)
    {
        float copy = sample;
        process (sample, copy);
    }

    virtual void reset()
    {
        for (auto* filter : filters)
            filter->reset();
    }

    juce::Array<EqSetting>& bands;
    juce::OwnedArray<FilterType> filters; // one per band, in band order
    std::vector<float> midBuffer;  // audio thread only; sized by setMaximumBlockSize
    std::vector<float> sideBuffer; // audio thread only; sized by setMaximumBlockSize

private:
    void processChunk (float* left, float* right, int numSamples)
    {
        const int count = std::min (bands.size(), filters.size());
        for (int i = 0; i < count; ++i)
        {
            const auto& band = bands.getReference (i);
            if (! (band.on && band.enabled))
                continue;

            auto& filter = *filters.getUnchecked (i);
            switch (band.mode)
            {
                case 0: filter.processBuffer (left, right, numSamples); break;
                case 1: filter.processBuffer (left, numSamples); break;
                case 2: filter.processBuffer (right, numSamples); break;
                case 3:
                case 4:
                {
                    float* mid = midBuffer.data();
                    float* side = sideBuffer.data();
                    for (int s = 0; s < numSamples; ++s)
                    {
                        mid[s] = left[s] + right[s];
                        side[s] = left[s] - right[s];
                    }

                    filter.processBuffer (band.mode == 3 ? mid : side, numSamples);

                    for (int s = 0; s < numSamples; ++s)
                    {
                        left[s] = (mid[s] + side[s]) * 0.5f;
                        right[s] = (mid[s] - side[s]) * 0.5f;
                    }
                    break;
                }
                default: break;
            }
        }
    }
};
