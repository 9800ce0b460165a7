#pragma once

#include "engine/voice/BlepTables.h"

#include <atomic>

/** Ring of pending band-limiting corrections of one oscillator. */
struct BlepMixer
{
    float slots[32] {};
    int index = 0;
};

/** Phase, pulse state and pending corrections of one band-limited
    oscillator: the waveform events (wraps, edges, sync) with their BLEP and
    BLAMP corrections. Each advance returns the naive value of the sample.
    Shared by the oscillator below and the voice lanes. Audio thread only. */
class BlepCore
{
public:
    inline float advanceSaw (float inc) noexcept;
    float advancePulse (float inc, float w) noexcept;
    float advanceSawPulse (float inc, float w) noexcept;

    /** Hard-synced forms: the master wrapped `k` samples before the end of this call. */
    float advanceSawSynced (float inc, float k) noexcept;
    float advancePulseSynced (float inc, float w, float k) noexcept;
    float advanceSawPulseSynced (float inc, float w, float k) noexcept;

    /** The corrections' terms eight at a time where the processor has AVX (same
        bits either way); tests can turn it off. Returns whether it is in use. */
    static bool useAvx (bool wanted) noexcept;

    // Written by tests (any thread) before rendering; the audio thread reads it relaxed.
    static std::atomic<bool> avx;

    /** Resets a ramp-and-hold oscillator at a sync instant; returns its new phase. */
    float hardSyncSawPulse (float sinceReset) noexcept;

    int tableLength = 4096;
    int pointsPerSample = 128;
    const float* stepTable = nullptr;
    const float* rampTable = nullptr;
    float* ringSlots = nullptr; // the 32 correction slots, `ringStride` floats apart
    int ringStride = 1;
    float phase = 0.0f;
    int* ringIndex = nullptr;
    float pulseLevel = 1.0f;
    bool wrapped = false;
    float increment = 0.0f;
    bool edgeDone = false;
    float width = 0.5f;
    const BlepTables* tables = nullptr;

protected:
    /** A step of height h (up positive) x samples ago. */
    void addStep (float h, float x) noexcept;
    /** A slope change of s per sample x samples ago. */
    void addSlope (float s, float x) noexcept;

    static float clamp01 (float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
};

/** One band-limited phase oscillator: saw, pulse and ramp-and-hold, and the
    delayed naive signal its corrections line up with. Audio thread only. */
class BlepOsc : public BlepCore
{
public:
    void init (const BlepTables& t, BlepMixer& r) noexcept
    {
        tables = &t;
        stepTable = t.step.data();
        rampTable = t.residual.data();
        ringSlots = r.slots;
        ringStride = 1;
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

    float getSaw (float inc) noexcept { return finish (advanceSaw (inc)); }
    float getPulse (float inc, float w) noexcept { return finish (advancePulse (inc, w)); }
    float getSawPulse (float inc, float w) noexcept { return finish (advanceSawPulse (inc, w)); }
    float getSawSynced (float inc, float k) noexcept { return finish (advanceSawSynced (inc, k)); }
    float getPulseSynced (float inc, float w, float k) noexcept { return finish (advancePulseSynced (inc, w, k)); }
    float getSawPulseSynced (float inc, float w, float k) noexcept { return finish (advanceSawPulseSynced (inc, w, k)); }

    float sampleRate = 88200.0f, invSampleRate = 1.0f / 88200.0f;

    struct NaiveDelay
    {
        float slots[128] {};
        int length = 16;
        int index = 0;
    } naiveDelay;

    /** Pushes the naive value, returns the corrected, delayed sample. */
    inline float finish (float naive) noexcept;
};

inline float BlepOsc::finish (float naive) noexcept
{
    naiveDelay.slots[naiveDelay.index] = naive;
    if (++naiveDelay.index >= naiveDelay.length)
        naiveDelay.index = 0;
    const float delayed = naiveDelay.slots[naiveDelay.index];

    ringSlots[*ringIndex] = 0.0f;
    *ringIndex = (*ringIndex + 1) & 31;
    return delayed + ringSlots[*ringIndex];
}

inline float BlepCore::advanceSaw (float inc) noexcept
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
    return phase - 0.5f;
}
