#pragma once

#include "engine/voice/LanePack.h"

/** One group of four of the twelve voice lanes (lanes 4G to 4G+3) with the
    interface of the whole pack, for code that runs while only that group's
    voices sound: one instruction per operation instead of two or three. Lane
    numbers stay those of the twelve (bits, loads and stores of twelve floats
    touch only the group's four); stored state stays in Fv/Mv form and only
    the group's part of it is read or written. */
namespace lanes
{
    template <int G>
    struct Mg
    {
        static_assert (G >= 0 && G < groups);
        static constexpr int allLanes = 15 << (width * G);

        i4 v;

        Mg() noexcept : v {} {}
        explicit Mg (int32_t x) noexcept : v (splat (x)) {}
        Mg (i4 x) noexcept : v (x) {}
        explicit Mg (const Mv& m) noexcept : v (m.v[G]) {}

        static Mg join (const Mv& m) noexcept { return Mg (m); }
        void storeInto (Mv& m) const noexcept { m.v[G] = v; }

        int bits() const noexcept { return lanes::bits (v) << (width * G); }
        bool any() const noexcept { return lanes::bits (v) != 0; }

        static Mg fromBits (int b) noexcept
        {
            const i4 laneBits { 1, 2, 4, 8 };
            return Mg ((i4) ((splat ((int32_t) ((b >> (width * G)) & 15)) & laneBits) != 0));
        }

        friend Mg operator& (Mg a, Mg b) noexcept { return Mg (a.v & b.v); }
        friend Mg operator| (Mg a, Mg b) noexcept { return Mg (a.v | b.v); }
        friend Mg operator~ (Mg a) noexcept { return Mg (~a.v); }
    };

    template <int G>
    struct Fg
    {
        using Mask = Mg<G>;

        f4 v;

        Fg() noexcept : v {} {}
        Fg (float x) noexcept : v (splat (x)) {}
        Fg (f4 x) noexcept : v (x) {}
        explicit Fg (const Fv& x) noexcept : v (x.v[G]) {}

        static Fg join (const Fv& x) noexcept { return Fg (x); }
        void storeInto (Fv& x) const noexcept { x.v[G] = v; }

        /** The group's four of twelve floats in a row. */
        static Fg load (const float* p) noexcept { return Fg (lanes::load (p + width * G)); }
        void store (float* p) const noexcept { lanes::store (p + width * G, v); }

#define KIV_GROUP_OP(op)                                                                                     \
        friend Fg operator op (const Fg& a, const Fg& b) noexcept { return Fg (a.v op b.v); }               \
        Fg& operator op##= (const Fg& b) noexcept { return *this = *this op b; }
        KIV_GROUP_OP (+)
        KIV_GROUP_OP (-)
        KIV_GROUP_OP (*)
        KIV_GROUP_OP (/)
#undef KIV_GROUP_OP

#define KIV_GROUP_COMPARE(op)                                                                                \
        friend Mg<G> operator op (const Fg& a, const Fg& b) noexcept { return Mg<G> ((i4) (a.v op b.v)); }
        KIV_GROUP_COMPARE (<)
        KIV_GROUP_COMPARE (<=)
        KIV_GROUP_COMPARE (>)
        KIV_GROUP_COMPARE (>=)
        KIV_GROUP_COMPARE (!=)
#undef KIV_GROUP_COMPARE

        friend Fg operator- (const Fg& a) noexcept { return Fg (-a.v); }
    };

    template <int G> inline Fg<G> select (Mg<G> m, const Fg<G>& a, const Fg<G>& b) noexcept { return Fg<G> (m.v ? a.v : b.v); }
    template <int G> inline Mg<G> select (Mg<G> m, Mg<G> a, Mg<G> b) noexcept { return Mg<G> (m.v ? a.v : b.v); }
    template <int G> inline Fg<G> sqrt (const Fg<G>& x) noexcept { return Fg<G> (lanes::sqrt (x.v)); }
    template <int G> inline Fg<G> toFloat (Mg<G> x) noexcept { return Fg<G> (lanes::toFloat (x.v)); }
    template <int G> inline Mg<G> nextSeed (Mg<G> s) noexcept { return Mg<G> (lanes::nextSeed (s.v)); }
    template <int G> inline Fg<G> pow2 (const Fg<G>& p) noexcept { return Fg<G> (lanes::pow2 (p.v)); }
}
