#include "BlepOsc.h"

#include "Lanes.h"

namespace
{
    using lanes::f4;
    using lanes::i4;

    /* The table read at 128 (j + x) for j = j0 .. j0 + 3, each lane as the scalar
       read (the index truncated, the step between two entries interpolated);
       `inside` marks the lanes whose position lies inside the table. */
    inline f4 readFour (const float* table, int j0, float x, int& inside) noexcept
    {
        const f4 j { (float) j0, (float) (j0 + 1), (float) (j0 + 2), (float) (j0 + 3) };
        const f4 p = 128.0f * (j + x);
        const i4 in = p < 4096.0f;
        inside = lanes::bits (in);
        const f4 position = lanes::select (in, p, lanes::splat (0.0f)); // no read past the end
        const i4 i = lanes::toInt (position);
        const f4 f = position - lanes::toFloat (i);
#if defined(__SSE2__)
        // Each entry with the next in one 8-byte load, then the four pairs split into a and b.
        const auto pair = [table] (int k) { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (table + k))); };
        const __m128 p01 = _mm_movelh_ps (pair (i[0]), pair (i[1]));
        const __m128 p23 = _mm_movelh_ps (pair (i[2]), pair (i[3]));
        const f4 a = (f4) _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        const f4 b = (f4) _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
#else
        const f4 a { table[i[0]], table[i[1]], table[i[2]], table[i[3]] };
        const f4 b { table[i[0] + 1], table[i[1] + 1], table[i[2] + 1], table[i[3] + 1] };
#endif
        return a + (b - a) * f;
    }

    /* The positions grow with j, so those inside the table form a prefix: its
       length is where the scalar loop stopped. */
    inline int prefixLength (uint32_t insideBits) noexcept
    {
        const uint32_t outside = ~insideBits;
        return outside == 0 ? 32 : __builtin_ctz (outside);
    }

    // The ring's slots from `start` to its end, then from its beginning.
    inline void addToRing (float* slots, int start, int stride, const float* terms, int count) noexcept
    {
        const int untilEnd = count < 32 - start ? count : 32 - start;
        float* slot = slots + start * stride;
        int j = 0;
        for (; j < untilEnd; ++j, slot += stride)
            *slot += terms[j];
        for (slot = slots; j < count; ++j, slot += stride)
            *slot += terms[j];
    }
}

// Both corrections compute their 32 terms four at a time (the same operations
// per term as one by one), then add them into the ring in order.
void BlepCore::addStep (float h, float x) noexcept
{
    alignas (16) float terms[32];
    uint32_t inside = 0;
    const f4 scale = lanes::splat (-h);
    for (int block = 0; block < 8; ++block)
    {
        int in;
        const f4 r = readFour (stepTable, 4 * block, x, in);
        const f4 ideal = lanes::splat (block >= 4 ? 1.0f : 0.0f);
        lanes::store (terms + 4 * block, scale * (ideal - r));
        inside |= (uint32_t) in << (4 * block);
    }
    addToRing (ringSlots, *ringIndex, ringStride, terms, prefixLength (inside));
}

void BlepCore::addSlope (float s, float x) noexcept
{
    alignas (16) float terms[32];
    uint32_t inside = 0;
    const f4 scale = lanes::splat (0.5f * s);
    for (int block = 0; block < 8; ++block)
    {
        int in;
        const f4 r = readFour (rampTable, 4 * block, x, in);
        lanes::store (terms + 4 * block, scale * r);
        inside |= (uint32_t) in << (4 * block);
    }
    addToRing (ringSlots, *ringIndex, ringStride, terms, prefixLength (inside));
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
