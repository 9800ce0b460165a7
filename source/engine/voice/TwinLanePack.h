#pragma once

#include "engine/voice/WideLanePack.h"

/** The twelve lanes of two sections (A and B) as three 8-lane vectors: A's
    lanes 0-7, B's lanes 0-7, and both sections' lanes 8-11 (A's in the low
    half). Two sections' work in three instructions per operation where two
    wide packs issue four, and three independent chains where one pack has
    two. Lane numbers: A's lanes are 0-11, B's 12-23 (bits, rows of 24
    floats). A's 8-lane part sits where the wide pack keeps it, so stored
    state stays in Fv/Mv form either way. For code compiled for AVX only, as
    WideLanePack. */
#if defined(__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx"))), apply_to = function)
#endif
namespace lanes
{
    namespace twin
    {
        KIV_LANES_INLINE f8 load8 (const void* p) noexcept
        {
            f8 v;
            std::memcpy (&v, p, sizeof (v));
            return v;
        }

        KIV_LANES_INLINE f4 load4 (const void* p) noexcept
        {
            f4 v;
            std::memcpy (&v, p, sizeof (v));
            return v;
        }

        KIV_LANES_INLINE f4 low (f8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }

        // lo in the low half, hi in the high one: one vinsertf128 (the shuffle
        // first clears the high half with a move of its own).
        KIV_LANES_INLINE f8 join (f4 lo, f4 hi) noexcept
        {
#if defined(__clang__)
            return lanes::join<true> (lo, hi);
#else
            return (f8) __builtin_ia32_vinsertf128_ps256 (__builtin_ia32_ps256_ps ((__v4sf) lo), (__v4sf) hi, 1);
#endif
        }
        KIV_LANES_INLINE f4 high (f8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
    }

    struct Mt
    {
        static constexpr int allLanes = (1 << (2 * voices)) - 1;

        i8 a, b, t;

        KIV_LANES_INLINE Mt() noexcept : a {}, b {}, t {} {}
        KIV_LANES_INLINE explicit Mt (int32_t x) noexcept : a { x, x, x, x, x, x, x, x }, b (a), t (a) {}
        KIV_LANES_INLINE Mt (i8 x, i8 y, i8 z) noexcept : a (x), b (y), t (z) {}
        KIV_LANES_INLINE Mt (const Mw& x, const Mw& y) noexcept : a (x.a), b (y.a), t ((i8) twin::join ((f4) x.b, (f4) y.b)) {}

        /** Stored state of the two sections. */
        KIV_LANES_INLINE static Mt load2 (const Mv& x, const Mv& y) noexcept
        {
            const char* px = reinterpret_cast<const char*> (&x);
            const char* py = reinterpret_cast<const char*> (&y);
            return { (i8) twin::load8 (px), (i8) twin::load8 (py), (i8) twin::join (twin::load4 (px + 32), twin::load4 (py + 32)) };
        }
        KIV_LANES_INLINE void store2 (Mv& x, Mv& y) const noexcept
        {
            char* px = reinterpret_cast<char*> (&x);
            char* py = reinterpret_cast<char*> (&y);
            const f4 tailA = twin::low ((f8) t), tailB = twin::high ((f8) t);
            std::memcpy (px, &a, sizeof (a));
            std::memcpy (px + 32, &tailA, sizeof (tailA));
            std::memcpy (py, &b, sizeof (b));
            std::memcpy (py + 32, &tailB, sizeof (tailB));
        }

        KIV_LANES_INLINE Mw first() const noexcept { return { a, (i4) twin::low ((f8) t) }; }
        KIV_LANES_INLINE Mw second() const noexcept { return { b, (i4) twin::high ((f8) t) }; }

        /** One bit per lane: A's in bits 0-11, B's in 12-23. */
        KIV_LANES_INLINE int bits() const noexcept
        {
            const int tails = __builtin_ia32_movmskps256 ((__v8sf) t);
            return __builtin_ia32_movmskps256 ((__v8sf) a) | (tails & 15) << 8 | __builtin_ia32_movmskps256 ((__v8sf) b) << 12
                   | (tails >> 4) << 20;
        }
        KIV_LANES_INLINE bool any() const noexcept
        {
            return __builtin_ia32_movmskps256 ((__v8sf) (a | b | t)) != 0;
        }

        KIV_LANES_INLINE friend Mt operator& (Mt x, Mt y) noexcept { return { x.a & y.a, x.b & y.b, x.t & y.t }; }
        KIV_LANES_INLINE friend Mt operator| (Mt x, Mt y) noexcept { return { x.a | y.a, x.b | y.b, x.t | y.t }; }
        KIV_LANES_INLINE friend Mt operator~ (Mt x) noexcept { return { ~x.a, ~x.b, ~x.t }; }
    };

    struct Ft
    {
        using Mask = Mt;

        f8 a, b, t;

        KIV_LANES_INLINE Ft() noexcept : a {}, b {}, t {} {}
        KIV_LANES_INLINE Ft (float x) noexcept : a (Fw (x).a), b (a), t (a) {}
        /** x in every lane of A, y in every lane of B. */
        KIV_LANES_INLINE Ft (float x, float y) noexcept : a (Fw (x).a), b (Fw (y).a), t (lanes::join<true> (splat (x), splat (y))) {}
        KIV_LANES_INLINE Ft (f8 x, f8 y, f8 z) noexcept : a (x), b (y), t (z) {}
        KIV_LANES_INLINE Ft (const Fw& x, const Fw& y) noexcept : a (x.a), b (y.a), t (twin::join (x.b, y.b)) {}

        /** Stored state of the two sections: the loads the wide pack makes. */
        KIV_LANES_INLINE static Ft load2 (const void* x, const void* y) noexcept
        {
            const char* px = static_cast<const char*> (x);
            const char* py = static_cast<const char*> (y);
            return { twin::load8 (px), twin::load8 (py), twin::join (twin::load4 (px + 32), twin::load4 (py + 32)) };
        }
        KIV_LANES_INLINE void store2 (void* x, void* y) const noexcept
        {
            char* px = static_cast<char*> (x);
            char* py = static_cast<char*> (y);
            const f4 tailA = twin::low (t), tailB = twin::high (t);
            std::memcpy (px, &a, sizeof (a));
            std::memcpy (px + 32, &tailA, sizeof (tailA));
            std::memcpy (py, &b, sizeof (b));
            std::memcpy (py + 32, &tailB, sizeof (tailB));
        }

        /** From 16-byte pieces, as Fw::join. */
        KIV_LANES_INLINE static Ft join2 (const Fv& x, const Fv& y) noexcept
        {
            return { twin::join (x.v[0], x.v[1]), twin::join (y.v[0], y.v[1]), twin::join (x.v[2], y.v[2]) };
        }

        /** Twenty-four floats in a row: A's twelve, then B's. */
        KIV_LANES_INLINE void store (float* p) const noexcept { store2 (p, p + voices); }

        KIV_LANES_INLINE Fw first() const noexcept { return { a, twin::low (t) }; }
        KIV_LANES_INLINE Fw second() const noexcept { return { b, twin::high (t) }; }

#define KIV_TWIN_OP(op)                                                                                       \
        KIV_LANES_INLINE friend Ft operator op (const Ft& x, const Ft& y) noexcept { return { x.a op y.a, x.b op y.b, x.t op y.t }; } \
        KIV_LANES_INLINE Ft& operator op##= (const Ft& y) noexcept { return *this = *this op y; }
        KIV_TWIN_OP (+)
        KIV_TWIN_OP (-)
        KIV_TWIN_OP (*)
        KIV_TWIN_OP (/)
#undef KIV_TWIN_OP

#define KIV_TWIN_COMPARE(op)                                                                                  \
        KIV_LANES_INLINE friend Mt operator op (const Ft& x, const Ft& y) noexcept { return { x.a op y.a, x.b op y.b, x.t op y.t }; }
        KIV_TWIN_COMPARE (<)
        KIV_TWIN_COMPARE (<=)
        KIV_TWIN_COMPARE (>)
        KIV_TWIN_COMPARE (>=)
        KIV_TWIN_COMPARE (!=)
#undef KIV_TWIN_COMPARE

        KIV_LANES_INLINE friend Ft operator- (const Ft& x) noexcept { return { -x.a, -x.b, -x.t }; }
    };

    KIV_LANES_INLINE Ft select (Mt m, const Ft& x, const Ft& y) noexcept
    {
        return { blend (m.a, x.a, y.a), blend (m.b, x.b, y.b), blend (m.t, x.t, y.t) };
    }

    KIV_LANES_INLINE Mt select (Mt m, Mt x, Mt y) noexcept
    {
        return { (i8) blend (m.a, (f8) x.a, (f8) y.a), (i8) blend (m.b, (f8) x.b, (f8) y.b), (i8) blend (m.t, (f8) x.t, (f8) y.t) };
    }

    KIV_LANES_INLINE Ft sqrt (const Ft& x) noexcept
    {
        return { (f8) __builtin_ia32_sqrtps256 ((__v8sf) x.a), (f8) __builtin_ia32_sqrtps256 ((__v8sf) x.b),
                 (f8) __builtin_ia32_sqrtps256 ((__v8sf) x.t) };
    }

    KIV_LANES_INLINE Ft toFloat (Mt x) noexcept
    {
        return { __builtin_convertvector (x.a, f8), __builtin_convertvector (x.b, f8), __builtin_convertvector (x.t, f8) };
    }

    KIV_LANES_INLINE i8 nextSeed (i8 s) noexcept
    {
        return lanes::join<true> (nextSeed (channelA<true> (s)), nextSeed (channelB<true> (s)));
    }

    KIV_LANES_INLINE Mt nextSeed (Mt s) noexcept { return { nextSeed (s.a), nextSeed (s.b), nextSeed (s.t) }; }

    KIV_LANES_INLINE Ft pow2 (const Ft& p) noexcept { return { pow2 (p.a), pow2 (p.b), pow2 (p.t) }; }
}
#if defined(__clang__)
 #pragma clang attribute pop
#endif
