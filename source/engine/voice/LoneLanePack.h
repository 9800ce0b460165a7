#pragma once

#include "engine/voice/LanePack.h"

#include <xmmintrin.h>

/** One lane of the twelve as a plain float, for code that runs while a single
    voice sounds in a section: no masks to merge, no other lanes to keep. The
    lane's number is held by the code that loads and stores it (the value
    itself does not know it). Masks hold an int32 each (all bits set = true),
    as the vector masks do, so that the noise seed can travel in one too. Same
    operations in the same order as the scalar code. */
namespace lanes
{
    struct Ms
    {
        int32_t v;

        Ms() noexcept : v (0) {}
        explicit Ms (int32_t x) noexcept : v (x) {}

        bool any() const noexcept { return v != 0; }

        friend Ms operator& (Ms a, Ms b) noexcept { return Ms (a.v & b.v); }
        friend Ms operator| (Ms a, Ms b) noexcept { return Ms (a.v | b.v); }
        friend Ms operator~ (Ms a) noexcept { return Ms (~a.v); }
    };

    struct Fs
    {
        using Mask = Ms;

        float v;

        Fs() noexcept : v (0.0f) {}
        Fs (float x) noexcept : v (x) {}

#define KIV_LONE_OP(op)                                                                                      \
        friend Fs operator op (const Fs& a, const Fs& b) noexcept { return Fs (a.v op b.v); }               \
        Fs& operator op##= (const Fs& b) noexcept { return *this = *this op b; }
        KIV_LONE_OP (+)
        KIV_LONE_OP (-)
        KIV_LONE_OP (*)
        KIV_LONE_OP (/)
#undef KIV_LONE_OP

#define KIV_LONE_COMPARE(op)                                                                                 \
        friend Ms operator op (const Fs& a, const Fs& b) noexcept { return Ms (a.v op b.v ? -1 : 0); }
        KIV_LONE_COMPARE (<)
        KIV_LONE_COMPARE (<=)
        KIV_LONE_COMPARE (>)
        KIV_LONE_COMPARE (>=)
        KIV_LONE_COMPARE (!=)
#undef KIV_LONE_COMPARE

        friend Fs operator- (const Fs& a) noexcept { return Fs (-a.v); }
    };

    inline Fs select (Ms m, const Fs& a, const Fs& b) noexcept { return m.v != 0 ? a : b; }
    inline Ms select (Ms m, Ms a, Ms b) noexcept { return m.v != 0 ? a : b; }
    // sqrtss: no library call and no errno path (the argument is never negative here).
    inline Fs sqrt (const Fs& x) noexcept { return Fs (_mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x.v)))); }
    inline Fs toFloat (Ms x) noexcept { return Fs (static_cast<float> (x.v)); }
    inline Ms nextSeed (Ms s) noexcept { return Ms (::nextSeed (s.v)); }
    inline Fs pow2 (const Fs& p) noexcept { return Fs (fastpow2 (p.v)); }
}
