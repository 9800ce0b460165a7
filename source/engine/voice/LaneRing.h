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
        for (auto& l : lag)
            l = 0;
    }

    int getLength() const noexcept { return length; }

    /** The lane's own index. */
    int indexOf (int lane) const noexcept
    {
        const int i = at - lag[lane];
        return i < 0 ? i + length : i;
    }

    float* slots (int lane) noexcept { return data.data() + lane; }
    float& slot (int index, int lane) noexcept { return data[(size_t) (index * voices + lane)]; }

    /** Sets a lane's contents and own index (slot i of `values` is the lane's slot i). */
    void loadLane (int lane, const float* values, int index) noexcept
    {
        for (int i = 0; i < length; ++i)
            slot (i, lane) = values[i];
        lag[lane] = at - index < 0 ? at - index + length : at - index;
        behind = lag[lane] != 0 ? behind | (1 << lane) : behind & ~(1 << lane);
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
        lag[lane] = 0;
        behind &= ~(1 << lane);
    }

    /** For the lanes in `act`: writes x at the lane's index, steps the index and
        returns the value there (a delay of `length` steps). */
    lanes::Fv push (const lanes::Fv& x, int act) noexcept
    {
        if (length <= 0)
            return x;

        const int next = at + 1 < length ? at + 1 : 0;
        float* row = data.data() + at * voices;
        const float* nextRow = data.data() + next * voices;

        lanes::Fv out;
        const int levelLanes = act & ~behind;
        if (levelLanes == lanes::allVoices)
            store (row, x);
        else if (levelLanes != 0)
            store (row, lanes::select (lanes::Mv::fromBits (levelLanes), x, load (row)));
        if (levelLanes != 0)
            out = load (nextRow);

        for (int rest = act & behind; rest != 0; rest &= rest - 1)
        {
            const int l = __builtin_ctz ((unsigned) rest);
            const int own = indexOf (l);
            slot (own, l) = x.get (l);
            out.set (l, slot (own + 1 < length ? own + 1 : 0, l));
        }

        at = next;
        for (int idle = ~act & lanes::allVoices; idle != 0; idle &= idle - 1)
        {
            const int l = __builtin_ctz ((unsigned) idle);
            lag[l] = lag[l] + 1 < length ? lag[l] + 1 : 0;
            behind = lag[l] != 0 ? behind | (1 << l) : behind & ~(1 << l);
        }
        return out;
    }

private:
    static lanes::Fv load (const float* p) noexcept
    {
        lanes::Fv v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    static void store (float* p, const lanes::Fv& v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    std::vector<float> data, scratch;
    int length = 0;
    int at = 0;           // shared index
    int behind = 0;       // lanes whose own index trails `at`
    int lag[voices] {};   // how far each lane trails
};
