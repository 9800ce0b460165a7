#pragma once

#include "engine/voice/LanePack.h"
#include "engine/voice/StereoLanes.h"

#include <immintrin.h>

/** The twelve voices as one 8-lane and one 4-lane vector (lanes 0-7 and
    8-11): two instructions per operation where LanePack's Fv and Mv issue
    three. For code compiled for AVX only: every helper is forced inline and
    must end up inside a function with target ("avx") that flattens it (the
    builtins below need AVX where they are expanded; without AVX the 8-lane
    types are lowered badly). Same lane order as Fv/Mv; stored state stays
    in Fv/Mv form and is converted with memcpy on the way in and out. */
#if defined(__clang__) // clang checks the builtins' target where the helpers are defined
 #pragma clang attribute push (__attribute__ ((target ("avx"))), apply_to = function)
#endif
namespace lanes
{
    struct Mw
    {
        static constexpr int allLanes = allVoices;

        i8 a;
        i4 b;

        KIV_LANES_INLINE Mw() noexcept : a {}, b {} {}
        KIV_LANES_INLINE explicit Mw (int32_t x) noexcept : a { x, x, x, x, x, x, x, x }, b (splat (x)) {}
        KIV_LANES_INLINE Mw (i8 lo, i4 hi) noexcept : a (lo), b (hi) {}
        KIV_LANES_INLINE explicit Mw (const Mv& m) noexcept
        {
            std::memcpy (&a, &m, sizeof (a));
            std::memcpy (&b, reinterpret_cast<const char*> (&m) + sizeof (a), sizeof (b));
        }
        KIV_LANES_INLINE explicit operator Mv() const noexcept
        {
            Mv m;
            std::memcpy (static_cast<void*> (&m), &a, sizeof (a));
            std::memcpy (reinterpret_cast<char*> (&m) + sizeof (a), &b, sizeof (b));
            return m;
        }

        /** As Fw::join. */
        KIV_LANES_INLINE static Mw join (const Mv& m) noexcept { return { lanes::join<true> (m.v[0], m.v[1]), m.v[2] }; }
        KIV_LANES_INLINE void storeInto (Mv& m) const noexcept { m = Mv (*this); }

        /** One bit per lane. */
        KIV_LANES_INLINE int bits() const noexcept
        {
            return __builtin_ia32_movmskps256 ((__v8sf) a) | (lanes::bits (b) << 8);
        }
        KIV_LANES_INLINE bool any() const noexcept { return bits() != 0; }
        KIV_LANES_INLINE bool lane (int l) const noexcept { return (l < 8 ? a[l] : b[l - 8]) != 0; }

        // Per half: AVX has no 256-bit integer operations (GCC would go lane by lane).
        KIV_LANES_INLINE static Mw fromBits (int x) noexcept
        {
            const i4 laneBits { 1, 2, 4, 8 };
            const auto four = [&laneBits] (int bits) { return (splat ((int32_t) (bits & 15)) & laneBits) != 0; };
            return { lanes::join<true> (four (x), four (x >> 4)), four (x >> 8) };
        }

        KIV_LANES_INLINE friend Mw operator& (Mw x, Mw y) noexcept { return { x.a & y.a, x.b & y.b }; }
        KIV_LANES_INLINE friend Mw operator| (Mw x, Mw y) noexcept { return { x.a | y.a, x.b | y.b }; }
        KIV_LANES_INLINE friend Mw operator~ (Mw x) noexcept { return { ~x.a, ~x.b }; }
    };

    struct Fw
    {
        using Mask = Mw;

        f8 a;
        f4 b;

        KIV_LANES_INLINE Fw() noexcept : a {}, b {} {}
        // From the 4-lane splat: GCC builds an 8-lane one element by element.
        KIV_LANES_INLINE Fw (float x) noexcept : a (lanes::join<true> (splat (x), splat (x))), b (splat (x)) {}
        KIV_LANES_INLINE Fw (f8 lo, f4 hi) noexcept : a (lo), b (hi) {}
        KIV_LANES_INLINE explicit Fw (const Fv& v) noexcept : Fw (load (reinterpret_cast<const float*> (&v))) {}
        KIV_LANES_INLINE explicit operator Fv() const noexcept
        {
            Fv v;
            store (reinterpret_cast<float*> (&v));
            return v;
        }

        /** From 16-byte pieces: for values just stored in such pieces (as
            arguments are), which a 32-byte load would have to wait for. */
        KIV_LANES_INLINE static Fw join (const Fv& v) noexcept { return { lanes::join<true> (v.v[0], v.v[1]), v.v[2] }; }
        KIV_LANES_INLINE void storeInto (Fv& x) const noexcept { x = Fv (*this); }

        /** Twelve floats in a row (no alignment needed). */
        KIV_LANES_INLINE static Fw load (const float* p) noexcept
        {
            Fw w;
            std::memcpy (&w.a, p, sizeof (w.a));
            std::memcpy (&w.b, p + 8, sizeof (w.b));
            return w;
        }
        KIV_LANES_INLINE void store (float* p) const noexcept
        {
            std::memcpy (p, &a, sizeof (a));
            std::memcpy (p + 8, &b, sizeof (b));
        }

        KIV_LANES_INLINE float get (int l) const noexcept { return l < 8 ? a[l] : b[l - 8]; }
        KIV_LANES_INLINE void set (int l, float x) noexcept
        {
            if (l < 8)
                a[l] = x;
            else
                b[l - 8] = x;
        }

#define KIV_WIDE_OP(op)                                                                                       \
        KIV_LANES_INLINE friend Fw operator op (const Fw& x, const Fw& y) noexcept { return { x.a op y.a, x.b op y.b }; } \
        KIV_LANES_INLINE Fw& operator op##= (const Fw& y) noexcept { return *this = *this op y; }
        KIV_WIDE_OP (+)
        KIV_WIDE_OP (-)
        KIV_WIDE_OP (*)
        KIV_WIDE_OP (/)
#undef KIV_WIDE_OP

#define KIV_WIDE_COMPARE(op)                                                                                  \
        KIV_LANES_INLINE friend Mw operator op (const Fw& x, const Fw& y) noexcept { return { x.a op y.a, x.b op y.b }; }
        KIV_WIDE_COMPARE (<)
        KIV_WIDE_COMPARE (<=)
        KIV_WIDE_COMPARE (>)
        KIV_WIDE_COMPARE (>=)
        KIV_WIDE_COMPARE (!=)
#undef KIV_WIDE_COMPARE

        KIV_LANES_INLINE friend Fw operator- (const Fw& x) noexcept { return { -x.a, -x.b }; }
    };

    // vblendvps on the mask's sign bits (masks are all ones or zeros). Not a ?:
    // nor the builtin, which GCC turns into one: without 256-bit integer
    // comparisons it would expand that lane by lane.
    KIV_LANES_INLINE f8 blend (i8 m, f8 x, f8 y) noexcept
    {
#if defined(__clang__) // the fuzzing build: clang takes no 256-bit asm operands outside AVX functions
        return m ? x : y;
#else
        f8 r;
        asm ("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"(y), "x"(x), "x"(m));
        return r;
#endif
    }

    // The same for four lanes, where a ?: would first compare the mask with 0.
    KIV_LANES_INLINE f4 blend (i4 m, f4 x, f4 y) noexcept
    {
#if defined(__clang__)
        return m ? x : y;
#else
        f4 r;
        asm ("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"(y), "x"(x), "x"(m));
        return r;
#endif
    }

    KIV_LANES_INLINE Fw select (Mw m, const Fw& x, const Fw& y) noexcept { return { blend (m.a, x.a, y.a), blend (m.b, x.b, y.b) }; }
    KIV_LANES_INLINE Mw select (Mw m, Mw x, Mw y) noexcept
    {
        return { (i8) blend (m.a, (f8) x.a, (f8) y.a), (i4) blend (m.b, (f4) x.b, (f4) y.b) };
    }

    KIV_LANES_INLINE Fw sqrt (const Fw& x) noexcept
    {
        return { (f8) __builtin_ia32_sqrtps256 ((__v8sf) x.a), lanes::sqrt (x.b) };
    }

    KIV_LANES_INLINE Fw toFloat (Mw x) noexcept { return { __builtin_convertvector (x.a, f8), toFloat (x.b) }; }

    KIV_LANES_INLINE Mw nextSeed (Mw s) noexcept
    {
        return { lanes::join<true> (nextSeed (channelA<true> (s.a)), nextSeed (channelB<true> (s.a))), nextSeed (s.b) };
    }

    /** fastpow2 lane by lane: lanes::pow2's operations on the eight lanes. */
    KIV_LANES_INLINE f8 pow2 (f8 p) noexcept
    {
        const f8 one = Fw (1.0f).a, zero {};
        const f8 offset = p < 0.0f ? one : zero;
        const f8 c = p >= -126.0f ? (p <= 128.0f ? p : Fw (128.0f).a) : Fw (-126.0f).a;
        const f8 z = c - __builtin_convertvector (__builtin_convertvector (c, i8), f8) + offset;
        f8 v = 8388608.0f * (c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
        v = v < 0.0f ? zero : (v > 2139095040.0f ? Fw (2139095040.0f).a : v);
        return (f8) __builtin_convertvector (v, i8);
    }

    KIV_LANES_INLINE Fw pow2 (const Fw& p) noexcept { return { pow2 (p.a), pow2 (p.b) }; }
}
#if defined(__clang__)
 #pragma clang attribute pop
#endif
