#pragma once

#include "engine/FxLanes.h"
#include "engine/StateVariableFilterMultiChannel.h"

/** A double-precision filter state this small reaches a float output as
    zero, and leaves no trace in a later signal's double sums. Decaying states
    get stuck far above zero near the smallest doubles, so exact zero would
    never come after a sound. */
constexpr double belowFloatLimit = 1.0e-50;
inline bool isBelowFloat (double state) noexcept { return state < belowFloatLimit && state > -belowFloatLimit; }

/** Two channels of state-variable filters ticked side by side in a pair of
    doubles: channel `ca` of `a` on xa and channel `cb` of `b` on xb. Each
    lane computes exactly what tickOneChannel computes. Audio thread only. */
template <int N, int M>
inline void svfTickSideBySide (StateVariableFilterMultiChannel<N>& a, int ca, StateVariableFilterMultiChannel<M>& b, int cb,
                               float& xa, float& xb) noexcept
{
    using lanes::d2;
    using lanes::f2;
    const d2 in = __builtin_convertvector ((f2 { xa, xb }), d2);
    const d2 ic1 { a.ic1eq[ca], b.ic1eq[cb] };
    const d2 ic2 { a.ic2eq[ca], b.ic2eq[cb] };
    const d2 a1 { a.a1, b.a1 }, a2 { a.a2, b.a2 }, a3 { a.a3, b.a3 };
    const d2 m0 { a.m0, b.m0 }, m1 { a.m1, b.m1 }, m2 { a.m2, b.m2 };

    const d2 e = in - ic2;
    const d2 band = a1 * ic1 + a2 * e;
    const d2 low = ic2 + a2 * ic1 + a3 * e;
    const d2 next1 = 2.0 * band - ic1;
    const d2 next2 = 2.0 * low - ic2;
    a.ic1eq[ca] = next1[0];
    b.ic1eq[cb] = next1[1];
    a.ic2eq[ca] = next2[0];
    b.ic2eq[cb] = next2[1];

    const f2 out = __builtin_convertvector (m0 * in + m1 * band + m2 * low, f2);
    xa = out[0];
    xb = out[1];
}
