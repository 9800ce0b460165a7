#pragma once

#include "../BlepTables.h"

/** Ring of pending band-limiting corrections of one oscillator. */
struct BlepMixer
{
    float slots[32] {};
    int index = 0;
};

/** One band-limited phase oscillator: saw, pulse and ramp-and-hold with BLEP
    and BLAMP corrections and a delayed naive signal they line up with.
    Audio thread only. */
class BlepOsc
{
public:
    void init (const BlepTables& t, BlepMixer& r) noexcept
    {
        tables = &t;
        stepTable = t.step.data();
        rampTable = t.residual.data();
        ring = &r;
        ringIndex = &r.index;
    }

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        invSampleRate = 1.0f / rate;
        for (auto& s : naiveDelay.slots)
            s = 0.0f;
        naiveDelay.index = 0;
    }

    inline float getSaw (float inc) noexcept;
    float getPulse (float inc, float w) noexcept;
    float getSawPulse (float inc, float w) noexcept;

    /** Hard-synced forms: the master wrapped `k` samples before the end of this call. */
    float getSawSynced (float inc, float k) noexcept;
    float getPulseSynced (float inc, float w, float k) noexcept;
    float getSawPulseSynced (float inc, float w, float k) noexcept;

    /** Resets a ramp-and-hold oscillator at a sync instant; returns its new phase. */
    float hardSyncSawPulse (float sinceReset) noexcept;

    int tableLength = 4096;
    int pointsPerSample = 128;
    const float* stepTable = nullptr;
    const float* rampTable = nullptr;
    float sampleRate = 88200.0f, invSampleRate = 1.0f / 88200.0f;
    BlepMixer* ring = nullptr;
    float phase = 0.0f;
    int* ringIndex = nullptr;
    float pulseLevel = 1.0f;
    bool wrapped = false;
    float increment = 0.0f;
    bool edgeDone = false;
    float width = 0.5f;
    const BlepTables* tables = nullptr;

    struct NaiveDelay
    {
        float slots[128] {};
        int length = 16;
        int index = 0;
    } naiveDelay;

private:
    /** A step of height h (up positive) x samples ago. */
    void addStep (float h, float x) noexcept;
    /** A slope change of s per sample x samples ago. */
    void addSlope (float s, float x) noexcept;
    /** Pushes the naive value, returns the corrected, delayed sample. */
    inline float finish (float naive) noexcept;

    static float clamp01 (float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
};

inline float BlepOsc::finish (float naive) noexcept
{
    naiveDelay.slots[naiveDelay.index] = naive;
    if (++naiveDelay.index >= naiveDelay.length)
        naiveDelay.index = 0;
    const float delayed = naiveDelay.slots[naiveDelay.index];

    ring->slots[*ringIndex] = 0.0f;
    *ringIndex = (*ringIndex + 1) & 31;
    return delayed + ring->slots[*ringIndex];
}

inline float BlepOsc::getSaw (float inc) noexcept
{
    wrapped = false;
    increment = inc;
    phase += inc;
    if (phase >= 1.0f)
    {
        do
            phase -= 1.0f;
        while (phase >= 1.0f);
        addStep (-1.0f, clamp01 (phase / inc));
        wrapped = true;
    }
    return finish (phase - 0.5f);
}
