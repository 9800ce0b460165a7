#include "engine/voice/BlepOsc.h"

#include "engine/CpuFeatures.h"
#include "engine/voice/LanePack.h"

#include <bit>
#include <immintrin.h>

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

    template <bool step>
    inline void store (float* terms, int block, f4 scale, f4 r) noexcept
    {
        if constexpr (step)
            lanes::store (terms + 4 * block, scale * (lanes::splat (block >= 4 ? 1.0f : 0.0f) - r));
        else
            lanes::store (terms + 4 * block, scale * r);
    }

    template <bool step>
    uint32_t termsByTable (const float* table, float x, f4 scale, float* terms) noexcept
    {
        uint32_t inside = 0;
        for (int block = 0; block < 8; ++block)
        {
            int in;
            store<step> (terms, block, scale, readFour (table, 4 * block, x, in));
            inside |= (uint32_t) in << (4 * block);
        }
        return inside;
    }

    /* The 32 terms of a correction at x: term j reads the table at 128 (j + x)
       (lanes::bits of the lanes inside the table in the result). For nearly
       every x each position lies at 128 j + k0 (k0 that of j = 0), where the
       copies by rows hold the entries and their slopes side by side: two
       loads per four terms instead of four pair reads. Where a rounded
       position strays, or without the rows, the table itself is read. */
    /* The same by rows, eight terms at a time (the same operations per term);
       false where a position strays. */
    template <bool step>
    __attribute__ ((target ("avx"), noinline)) bool termsByRowsAvx (const float* a, const float* d, int k0, float x,
                                                                   float scale, float* terms, uint32_t& inside) noexcept
    {
        const __m256 xs = _mm256_set1_ps (x);
        const __m256 first = _mm256_add_ps (_mm256_set1_ps ((float) k0),
                                            _mm256_setr_ps (0.0f, 128.0f, 256.0f, 384.0f, 512.0f, 640.0f, 768.0f, 896.0f));
        const __m256 scales = _mm256_set1_ps (scale);
        int stray = 0;
        inside = 0x00ffffff; // j up to 23 stays inside for x up to 1
#pragma GCC unroll 4
        for (int block = 0; block < 4; ++block)
        {
            const float j0 = (float) (8 * block);
            const __m256 j = _mm256_add_ps (_mm256_set1_ps (j0), _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
            __m256 position = _mm256_mul_ps (_mm256_set1_ps (128.0f), _mm256_add_ps (j, xs));
            int in = 0xff;
            if (block == 3)
            {
                const __m256 isIn = _mm256_cmp_ps (position, _mm256_set1_ps (4096.0f), _CMP_LT_OQ);
                in = _mm256_movemask_ps (isIn);
                inside |= (uint32_t) in << 24;
                position = _mm256_and_ps (position, isIn); // no read past the end
            }
            const __m256 whole = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (position));
            const __m256 expected = _mm256_add_ps (first, _mm256_set1_ps ((float) (1024 * block)));
            stray |= _mm256_movemask_ps (_mm256_cmp_ps (whole, expected, _CMP_NEQ_UQ)) & in;
            const __m256 r = _mm256_add_ps (_mm256_loadu_ps (a + 8 * block),
                                            _mm256_mul_ps (_mm256_loadu_ps (d + 8 * block), _mm256_sub_ps (position, whole)));
            __m256 t;
            if constexpr (step)
                t = _mm256_mul_ps (scales, _mm256_sub_ps (block >= 2 ? _mm256_set1_ps (1.0f) : _mm256_setzero_ps(), r));
            else
                t = _mm256_mul_ps (scales, r);
            _mm256_storeu_ps (terms + 8 * block, t);
        }
        return stray == 0;
    }

    template <bool step>
    inline uint32_t termsOf (const float* table, const float* rows, const float* slopes, float x, float scaleValue,
                             float* terms) noexcept
    {
        const f4 scale = lanes::splat (scaleValue);
        if (rows != nullptr && x >= 0.0f && x <= 1.0f)
        {
            const int k0 = (int) (128.0f * x);
            const float* a = rows + k0 * BlepTables::columns;
            const float* d = slopes + k0 * BlepTables::columns;
            if (BlepCore::avx.load (std::memory_order_relaxed))
            {
                uint32_t inside;
                if (termsByRowsAvx<step> (a, d, k0, x, scaleValue, terms, inside))
                    return inside;
                return termsByTable<step> (table, x, scale, terms);
            }
            const f4 first = lanes::splat ((float) k0) + f4 { 0.0f, 128.0f, 256.0f, 384.0f };
            i4 stray = lanes::splat ((int32_t) 0);
            uint32_t inside = 0x0fffffff; // j up to 27 stays inside for x up to 1
#pragma GCC unroll 8
            for (int block = 0; block < 8; ++block)
            {
                const int j0 = 4 * block;
                const f4 j { (float) j0, (float) (j0 + 1), (float) (j0 + 2), (float) (j0 + 3) };
                f4 position = 128.0f * (j + x);
                i4 in = lanes::splat ((int32_t) -1);
                if (block == 7)
                {
                    in = position < 4096.0f;
                    inside |= (uint32_t) lanes::bits (in) << 28;
                    position = lanes::select (in, position, lanes::splat (0.0f)); // no read past the end
                }
                const f4 whole = lanes::toFloat (lanes::toInt (position));
                stray |= (i4) (whole != first + (float) (512 * block)) & in;
                store<step> (terms, block, scale, lanes::load (a + j0) + lanes::load (d + j0) * (position - whole));
            }
            if (lanes::bits (stray) == 0)
                return inside;
        }
        return termsByTable<step> (table, x, scale, terms);
    }

    /* The positions grow with j, so those inside the table form a prefix: its
       length is where the scalar loop stopped. */
    inline int prefixLength (uint32_t insideBits) noexcept
    {
        const uint32_t outside = ~insideBits;
        return std::countr_zero (outside); // 32 when every position is inside
    }

    // `count` slots `stride` floats apart, four per step where the stride is known.
    template <int knownStride>
    inline void addStrided (float* slot, int stride, const float* terms, int count) noexcept
    {
        const int step = knownStride > 0 ? knownStride : stride;
        int j = 0;
        for (; j + 4 <= count; j += 4, slot += 4 * step)
        {
            slot[0] += terms[j];
            slot[step] += terms[j + 1];
            slot[2 * step] += terms[j + 2];
            slot[3 * step] += terms[j + 3];
        }
        for (; j < count; ++j, slot += step)
            *slot += terms[j];
    }

    template <int knownStride>
    inline void addToRing (float* slots, int start, int stride, const float* terms, int count) noexcept
    {
        const int untilEnd = count < 32 - start ? count : 32 - start;
        addStrided<knownStride> (slots + start * stride, stride, terms, untilEnd);
        addStrided<knownStride> (slots, stride, terms + untilEnd, count - untilEnd);
    }

    // The ring's slots from `start` to its end, then from its beginning.
    inline void addToRing (float* slots, int start, int stride, const float* terms, int count) noexcept
    {
        if (stride == lanes::voices) // the voice lanes' rings
            addToRing<lanes::voices> (slots, start, stride, terms, count);
        else if (stride == 1)
            addToRing<1> (slots, start, stride, terms, count);
        else
            addToRing<0> (slots, start, stride, terms, count);
    }
}

std::atomic<bool> BlepCore::avx { processorHasAvx() };

bool BlepCore::useAvx (bool wanted) noexcept
{
    const bool on = wanted && processorHasAvx();
    avx.store (on, std::memory_order_relaxed);
    return on;
}

// Both corrections compute their 32 terms four at a time (the same operations
// per term as one by one), then add them into the ring in order.
void BlepCore::addStep (float h, float x) noexcept
{
    alignas (16) float terms[32];
    const uint32_t inside = termsOf<true> (stepTable, tables != nullptr ? tables->stepRows.data() : nullptr,
                                           tables != nullptr ? tables->stepSlopes.data() : nullptr, x,
                                           -h, terms);
    addToRing (ringSlots, *ringIndex, ringStride, terms, prefixLength (inside));
}

void BlepCore::addSlope (float s, float x) noexcept
{
    alignas (16) float terms[32];
    const uint32_t inside = termsOf<false> (rampTable, tables != nullptr ? tables->residualRows.data() : nullptr,
                                            tables != nullptr ? tables->residualSlopes.data() : nullptr, x,
                                            0.5f * s, terms);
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
