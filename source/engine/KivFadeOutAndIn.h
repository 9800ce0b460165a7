#pragma once

#include "engine/OnePoleSmoother.h"

#include <atomic>

/** Mutes the engine for a moment and ramps it back in, around state loads
    while voices sound. */
class KivFadeOutAndIn
{
public:
    KivFadeOutAndIn() { ramp.setSampleRate (sampleRate); }
    virtual ~KivFadeOutAndIn() = default;

    /** Message thread: starts the mute. */
    void arm() noexcept
    {
        const int count = static_cast<int> (muteMs * 0.001f * sampleRate);
        armedCount = count;
        muteCount.exchange (count);
    }

    /** Audio thread: the gain for this sample. */
    float nextGain() noexcept
    {
        if (muteCount.load (std::memory_order_relaxed) > 0)
        {
            ramp.value = 0.0f;
            muteCount.fetch_sub (1);
            return 0.0f;
        }
        const float g = ramp.value;
        ramp.ramp();
        return g;
    }

    /** Audio thread: re-derives the ramp; the output rises again from 0. */
    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        ramp.setSampleRate (rate);
    }

    float sampleRate = 44100.0f;        // audio thread (rate changes); read by arm() on the message thread
    std::atomic<int> muteCount { 0 };   // message thread arms by exchange, audio thread counts down atomically
    int armedCount = 0;                 // message thread only
    float muteMs = 100.0f;
    OnePoleSmoother ramp { 0.1f, 1.0f }; // audio thread only
};
