/*
 * Packs twelve voice lanes into three four-lane vectors: Mv is the mask pack and Fv the float
 * pack. Lane l lives in group l >> 2 at element l & 3, and bit l of a mask's bits() stands for it.
 * Every operator and free function applies the four-lane operation from Lanes.h to each group in
 * turn, so results match lane for lane. join, storeInto, load, store, fromBits, allLanes and Mask
 * make up the interface that LaneRing::push expects of a pack.
 */
#pragma once

#include "engine/voice/Lanes.h"

/** All twelve voices as one value: three groups of four lanes. Every
    operation issues one vector instruction per group, so the groups' long
    dependency chains (divisions, square roots, delay lines) overlap instead
    of waiting for each other. Same operations in the same order as the
    scalar code, lane by lane. */
namespace lanes
{
    constexpr int groups = 3;
    constexpr int voices = groups * width;
    /* Twelve bits set (4095): the mask of every lane, as in LaneRing's test act == allVoices. */
    constexpr int allVoices = (1 << voices) - 1;

    struct Mv
    {
        static constexpr int allLanes = allVoices;

        /* Group g holds lanes 4g to 4g + 3. An element is 0 for false or all bits set for true, as
           comparisons produce them. */
        i4 v[groups];

        Mv() noexcept : v {} {}
        /* Explicit, so a plain int never turns into a mask by accident. */
        explicit Mv (int32_t x) noexcept : v { splat (x), splat (x), splat (x) } {}
        Mv (i4 a, i4 b, i4 c) noexcept : v { a, b, c } {}

        /** The wide pack's conversion from freshly stored values; a copy here. */
        static Mv join (const Mv& m) noexcept { return m; }
        void storeInto (Mv& m) const noexcept { m = *this; }

        /** One bit per lane. */
        int bits() const noexcept { return lanes::bits (v[0]) | (lanes::bits (v[1]) << 4) | (lanes::bits (v[2]) << 8); }
        bool any() const noexcept { return bits() != 0; }
        /* Lane 9 reads group 2 (9 >> 2), element 1 (9 & 3). Any nonzero element counts as true. */
        bool lane (int l) const noexcept { return v[l >> 2][l & 3] != 0; }
        /* Writes all bits set, not 1, so the lane behaves like a comparison result under the
           vector ?: selects and the bitwise operators. */
        void set (int l, bool on) noexcept { v[l >> 2][l & 3] = on ? -1 : 0; }

        /* Inverse of bits() for the low twelve bits; higher bits are dropped. Example: b = 0x321
           puts 1 into group 0 (lane 0), 2 into group 1 (lane 5) and 3 into group 2 (lanes 8 and
           9). */
        static Mv fromBits (int b) noexcept
        {
            const i4 laneBits { 1, 2, 4, 8 };
            /* Each group's four bits are splatted and tested against 1, 2, 4 and 8, giving one
               mask element per bit. */
            return { (splat ((int32_t) (b & 15)) & laneBits) != 0, (splat ((int32_t) ((b >> 4) & 15)) & laneBits) != 0,
                     (splat ((int32_t) ((b >> 8) & 15)) & laneBits) != 0 };
        }

        friend Mv operator& (Mv a, Mv b) noexcept { return { a.v[0] & b.v[0], a.v[1] & b.v[1], a.v[2] & b.v[2] }; }
        friend Mv operator| (Mv a, Mv b) noexcept { return { a.v[0] | b.v[0], a.v[1] | b.v[1], a.v[2] | b.v[2] }; }
        friend Mv operator~ (Mv a) noexcept { return { ~a.v[0], ~a.v[1], ~a.v[2] }; }
    };

    struct Fv
    {
        using Mask = Mv;

        /* Three groups with no padding between them (48 bytes), which is what load and store copy. */
        f4 v[groups];

        Fv() noexcept : v {} {}
        /* Implicit, so a float operand such as the 2.0f in x * 2.0f splats into all twelve lanes. */
        Fv (float x) noexcept : v { splat (x), splat (x), splat (x) } {}
        Fv (f4 a, f4 b, f4 c) noexcept : v { a, b, c } {}

        /** The wide pack's conversion from freshly stored values; a copy here. */
        static Fv join (const Fv& v) noexcept { return v; }
        void storeInto (Fv& x) const noexcept { x = *this; }

        /** Twelve floats in a row (no alignment needed). */
        static Fv load (const float* p) noexcept
        {
            Fv x;
            /* A byte copy of twelve consecutive floats, so p needs no alignment; the groups take
               the floats in lane order. */
            std::memcpy (static_cast<void*> (&x), p, sizeof (x));
            return x;
        }
        void store (float* p) const noexcept { std::memcpy (p, this, sizeof (*this)); }

        /* Same lane numbering as Mv::lane. */
        float get (int l) const noexcept { return v[l >> 2][l & 3]; }
        void set (int l, float x) noexcept { v[l >> 2][l & 3] = x; }

#define KIV_LANE_OP(op)                                                                                      \
        friend Fv operator op (const Fv& a, const Fv& b) noexcept                                            \
        {                                                                                                     \
            return { a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2] };                                  \
        }                                                                                                     \
        Fv& operator op##= (const Fv& b) noexcept { return *this = *this op b; }
        /* Each compound assignment is defined through its binary operator, so a += b rounds
           exactly like a = a + b. */
        KIV_LANE_OP (+)
        KIV_LANE_OP (-)
        KIV_LANE_OP (*)
        KIV_LANE_OP (/)
#undef KIV_LANE_OP

#define KIV_LANE_COMPARE(op)                                                                                 \
        friend Mv operator op (const Fv& a, const Fv& b) noexcept                                            \
        {                                                                                                     \
            return { a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2] };                                  \
        }
        KIV_LANE_COMPARE (<)
        KIV_LANE_COMPARE (<=)
        KIV_LANE_COMPARE (>)
        KIV_LANE_COMPARE (>=)
        KIV_LANE_COMPARE (!=)
#undef KIV_LANE_COMPARE

        friend Fv operator- (const Fv& a) noexcept { return { -a.v[0], -a.v[1], -a.v[2] }; }
    };

    /* Per group and per element: a where the mask element is nonzero, otherwise b. LaneRing::push
       reaches it through argument-dependent lookup. */
    inline Fv select (Mv m, const Fv& a, const Fv& b) noexcept
    {
        return { m.v[0] ? a.v[0] : b.v[0], m.v[1] ? a.v[1] : b.v[1], m.v[2] ? a.v[2] : b.v[2] };
    }

    /* The mask counterpart, element by element in each group. */
    inline Mv select (Mv m, Mv a, Mv b) noexcept
    {
        Mv r;
        for (int i = 0; i < groups; ++i)
            r.v[i] = m.v[i] ? a.v[i] : b.v[i];
        return r;
    }

    inline Fv sqrt (const Fv& x) noexcept { return { lanes::sqrt (x.v[0]), lanes::sqrt (x.v[1]), lanes::sqrt (x.v[2]) }; }

    inline Fv toFloat (Mv x) noexcept { return { toFloat (x.v[0]), toFloat (x.v[1]), toFloat (x.v[2]) }; }

    /* Advances each lane's seed independently with the four-lane nextSeed. */
    inline Mv nextSeed (Mv s) noexcept { return { nextSeed (s.v[0]), nextSeed (s.v[1]), nextSeed (s.v[2]) }; }

    /** fastpow2 lane by lane. */
    inline Fv pow2 (const Fv& p) noexcept { return { pow2 (p.v[0]), pow2 (p.v[1]), pow2 (p.v[2]) }; }
}
