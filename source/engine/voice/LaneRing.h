#pragma once

#include "LanePack.h"

#include <vector>

/** One delay ring per voice lane, stored lane by lane in each row so that
    all lanes step with one vector load and store at a shared index. A lane
    that sits out a step (its voice idle) keeps its contents and falls behind
    by one; lanes behind step on their own index, one by one, until `level`
    rotates them back onto the shared index. Audio thread only; `setLength`
    allocates. */
class LaneRing
{
public:
    static constexpr int voices = lanes::voices;

    void setLength (int newLength)
    {
        length = newLength;
        data.assign ((size_t) (length > 0 ? length : 1) * voices, 0.0f);
        scratch.assign ((size_t) (length > 0 ? length : 1), 0.0f);
        clear();
    }

    /** Zeros every lane and puts all lanes on index 0. */
    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        at = 0;
        behind = 0;
        lag = lanes::Mv {};
    }

    int getLength() const noexcept { return length; }

    /** The lane's own index. */
    int indexOf (int lane) const noexcept
    {
        const int i = at - lagOf (lane);
        return i < 0 ? i + length : i;
    }

    float* slots (int lane) noexcept { return data.data() + lane; }
    float& slot (int index, int lane) noexcept { return data[(size_t) (index * voices + lane)]; }

    /** Sets a lane's contents and own index (slot i of `values` is the lane's slot i). */
    void loadLane (int lane, const float* values, int index) noexcept
    {
        for (int i = 0; i < length; ++i)
            slot (i, lane) = values[i];
        lag.v[lane >> 2][lane & 3] = at - index < 0 ? at - index + length : at - index;
        behind = lagOf (lane) != 0 ? behind | (1 << lane) : behind & ~(1 << lane);
    }

    /** Rotates a lane that fell behind back onto the shared index. */
    void level (int lane) noexcept
    {
        if (((behind >> lane) & 1) == 0)
            return;
        const int own = indexOf (lane);
        for (int j = 0, i = own; j < length; ++j, i = i + 1 < length ? i + 1 : 0)
            scratch[(size_t) j] = slot (i, lane);
        for (int j = 0, i = at; j < length; ++j, i = i + 1 < length ? i + 1 : 0)
            slot (i, lane) = scratch[(size_t) j];
        lag.v[lane >> 2][lane & 3] = 0;
        behind &= ~(1 << lane);
    }

    /** For the lanes in `act`: writes x at the lane's index, steps the index and
        returns the value there (a delay of `length` steps). F: the lane pack
        (lanes::Fv, or lanes::Fw inside code compiled for AVX). */
    template <typename F>
    F push (const F& x, int act) noexcept
    {
        if (length <= 0)
            return x;

        const int next = at + 1 < length ? at + 1 : 0;
        float* row = data.data() + at * voices;
        const float* nextRow = data.data() + next * voices;

        const int levelLanes = act & ~behind;
        if (levelLanes == lanes::allVoices)
            x.store (row);
        else if (levelLanes != 0)
            select (F::Mask::fromBits (levelLanes), x, F::load (row)).store (row); // found by ADL for either pack
        F out = levelLanes != 0 ? F::load (nextRow) : F();

        if (const int late = act & behind; late != 0)
        {
            // Through memory, so that `out` stays in registers on the usual path.
            float xs[voices], outs[voices];
            x.store (xs);
            out.store (outs);
            stepBehind (late, xs, outs);
            out = F::load (outs);
        }

        at = next;
        if (act != lanes::allVoices)
            fallBehind (act);
        return out;
    }

private:
    // The lanes in `late` on their own indices.
    __attribute__ ((noinline)) void stepBehind (int late, const float* xs, float* outs) noexcept
    {
        for (; late != 0; late &= late - 1)
        {
            const int l = __builtin_ctz ((unsigned) late);
            const int own = indexOf (l);
            slot (own, l) = xs[l];
            outs[l] = slot (own + 1 < length ? own + 1 : 0, l);
        }
    }

    // Idle lanes fall one step further behind.
    void fallBehind (int act) noexcept
    {
        const lanes::Mv idle = ~lanes::Mv::fromBits (act);
        const lanes::i4 size = lanes::splat ((int32_t) length);
        for (int g = 0; g < lanes::groups; ++g)
        {
            const lanes::i4 l = lag.v[g] - idle.v[g];
            lag.v[g] = l >= size ? lanes::i4 {} : l;
        }
        behind = lanes::Mv { lag.v[0] != 0, lag.v[1] != 0, lag.v[2] != 0 }.bits();
    }

    std::vector<float> data, scratch;
    int length = 0;
    int at = 0;           // shared index
    int behind = 0;       // lanes whose own index trails `at`
    lanes::Mv lag;        // how far each lane trails

    int lagOf (int lane) const noexcept { return lag.v[lane >> 2][lane & 3]; }
};
