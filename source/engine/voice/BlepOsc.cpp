#include "BlepOsc.h"

namespace
{
    inline float readTable (const float* table, float position) noexcept
    {
        const int i = (int) position;
        const float f = position - (float) i;
        return table[i] + (table[i + 1] - table[i]) * f;
    }
}

void BlepCore::addStep (float h, float x) noexcept
{
    float* slots = ringSlots;
    const int start = *ringIndex;
    for (int j = 0; j < 32; ++j)
    {
        const float p = 128.0f * ((float) j + x);
        if (p >= 4096.0f)
            break;
        const float ideal = j >= 16 ? 1.0f : 0.0f;
        slots[((start + j) & 31) * ringStride] += -h * (ideal - readTable (stepTable, p));
    }
}

void BlepCore::addSlope (float s, float x) noexcept
{
    float* slots = ringSlots;
    const int start = *ringIndex;
    const float scale = 0.5f * s;
    for (int j = 0; j < 32; ++j)
    {
        const float p = 128.0f * ((float) j + x);
        if (p >= 4096.0f)
            break;
        slots[((start + j) & 31) * ringStride] += scale * readTable (rampTable, p);
    }
}

float BlepCore::advancePulse (float inc, float w) noexcept
{
    wrapped = false;
    increment = inc;
    phase += inc;

    for (;;)
    {
        const float xw = (phase - width) / inc;
        const float x1 = (phase - 1.0f) / inc;

        if (phase >= width && ! edgeDone && (phase < 1.0f || xw > x1))
        {
            if (pulseLevel < 0.0f)
                addStep (1.0f, clamp01 (xw));
            pulseLevel = 1.0f;
            edgeDone = true;
        }
        else if (phase >= 1.0f)
        {
            do
                phase -= 1.0f;
            while (phase >= 1.0f);
            if (pulseLevel > 0.0f)
                addStep (-1.0f, clamp01 (x1));
            pulseLevel = -1.0f;
            wrapped = true;
            edgeDone = false;
            width = w;
        }
        else
            break;
    }
    return pulseLevel * 0.5f;
}

float BlepCore::advanceSawPulse (float inc, float w) noexcept
{
    width = w;
    wrapped = false;
    increment = inc;
    const float old = phase;
    phase += inc;

    if (old < w && w <= phase)
        addSlope (-inc / w, clamp01 ((phase - w) / inc));

    if (old < 1.0f && 1.0f <= phase)
    {
        const float x = clamp01 ((phase - 1.0f) / inc);
        addStep (-1.0f, x);
        addSlope (inc / w, x);
        do
            phase -= 1.0f;
        while (phase >= 1.0f);
        wrapped = true;
    }
    return phase >= width ? 1.0f : phase / width;
}

float BlepCore::advanceSawSynced (float inc, float k) noexcept
{
    increment = inc;
    phase += inc;

    if (phase >= 1.0f && (phase - 1.0f) / inc > k)
    {
        const float x = clamp01 ((phase - 1.0f) / inc);
        do
            phase -= 1.0f;
        while (phase >= 1.0f);
        addStep (-1.0f, x);
    }

    const float atInstant = phase - k * inc;
    if (atInstant != 0.0f)
        addStep (-atInstant, clamp01 (k));
    phase = k * inc;
    wrapped = true;
    return phase - 0.5f;
}

float BlepCore::advancePulseSynced (float inc, float w, float k) noexcept
{
    width = w;
    increment = inc;
    phase += inc;

    // The slave's own events before the sync instant, in time order.
    for (;;)
    {
        const float xw = (phase - width) / inc;
        const float x1 = (phase - 1.0f) / inc;

        if (phase >= width && ! edgeDone && (phase < 1.0f || xw > x1) && xw > k)
        {
            if (pulseLevel < 0.0f)
                addStep (1.0f, clamp01 (xw));
            pulseLevel = 1.0f;
            edgeDone = true;
        }
        else if (phase >= 1.0f && x1 > k)
        {
            do
                phase -= 1.0f;
            while (phase >= 1.0f);
            if (pulseLevel > 0.0f)
                addStep (-1.0f, clamp01 (x1));
            pulseLevel = -1.0f;
            edgeDone = false;
        }
        else
            break;
    }

    if (pulseLevel > 0.0f)
        addStep (-1.0f, clamp01 (k));
    pulseLevel = -1.0f;
    edgeDone = false;
    phase = k * inc;

    if (phase >= width)
    {
        addStep (1.0f, clamp01 ((phase - width) / inc));
        pulseLevel = 1.0f;
        edgeDone = true;
    }
    wrapped = true;
    return pulseLevel * 0.5f;
}

float BlepCore::hardSyncSawPulse (float sinceReset) noexcept
{
    float d = phase - sinceReset * increment;
    while (d >= 1.0f)
        d -= 1.0f;
    while (d < 0.0f)
        d += 1.0f;

    const float x = clamp01 (sinceReset);
    const float v = d >= width ? 1.0f : d / width;
    if (v != 0.0f)
        addStep (-v, x);

    const float slopeBefore = d >= width ? 0.0f : 1.0f / width;
    addSlope (increment * (1.0f / width - slopeBefore), x);

    phase = sinceReset * increment;
    edgeDone = phase >= width;
    return phase;
}

float BlepCore::advanceSawPulseSynced (float inc, float w, float k) noexcept
{
    width = w;
    increment = inc;
    const float old = phase;
    phase += inc;

    if (old < w && w <= phase && (phase - w) / inc > k)
        addSlope (-inc / w, clamp01 ((phase - w) / inc));

    if (old < 1.0f && 1.0f <= phase && (phase - 1.0f) / inc > k)
    {
        const float x = clamp01 ((phase - 1.0f) / inc);
        addStep (-1.0f, x);
        addSlope (inc / w, x);
        do
            phase -= 1.0f;
        while (phase >= 1.0f);
    }

    hardSyncSawPulse (k);

    if (phase >= width)
        addSlope (-inc / width, clamp01 ((phase - width) / inc));

    wrapped = true;
    return phase >= width ? 1.0f : phase / width;
}
