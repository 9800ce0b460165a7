#pragma once

#include "engine/voice/LanePack.h"

#include <bit>
#include <vector>

/** One delay ring per voice lane, stored lane by lane in each row so that
    all lanes step with one vector load and store at a shared index. A lane
    that sits out a step (its voice idle) keeps its contents and falls behind
    by one; lanes behind step on their own index, one by one, until `level`
    rotates them back onto the shared index (or they come round to it).
    Audio thread only; `setLength` allocates. */
class LaneRing
{
public:
    static constexpr int voices = lanes::voices;

    void setLength (int newLength)
    {
        length = newLength;
        rowsEnd = length > 0 ? length * voices : 0;
        data.assign ((size_t) (length > 0 ? length : 1) * voices, 0.0f);
        scratch.assign ((size_t) (length > 0 ? length : 1), 0.0f);
        clear();
    }

    /** Zeros every lane and puts all lanes on index 0. */
    void clear() noexcept
    {
        std::fill (data.begin(), data.end(), 0.0f);
        row = 0;
        onShared = 0;
        std::fill (std::begin (own), std::end (own), 0);
    }

    int getLength() const noexcept { return length; }

    /** The lane's own index. */
    int indexOf (int lane) const noexcept { return ((onShared >> lane) & 1) != 0 ? at() : own[lane]; }

    float* slots (int lane) noexcept { return data.data() + lane; }
    float& slot (int index, int lane) noexcept { return data[(size_t) (index * voices + lane)]; }

    /** Sets a lane's contents and own index (slot i of `values` is the lane's slot i). */
    void loadLane (int lane, const float* values, int index) noexcept
    {
        for (int i = 0; i < length; ++i)
            slot (i, lane) = values[i];
        leave (lane, index);
    }

    /** Copies a lane of another ring of the same length into a lane of this
        one, in step order, so that the lane continues there on the shared index. */
    void copyLane (const LaneRing& from, int fromLane, int lane) noexcept
    {
        if (length <= 0 || from.length != length)
            return;
        for (int j = 0, i = from.indexOf (fromLane), k = at(); j < length;
             ++j, i = i + 1 < length ? i + 1 : 0, k = k + 1 < length ? k + 1 : 0)
            slot (k, lane) = from.data[(size_t) (i * voices + fromLane)];
        own[lane] = at();
    }

    /** Every slot of a lane holds `value` (its index does not matter then). */
    void fillLane (int lane, float value) noexcept
    {
        for (int i = 0; i < length; ++i)
            slot (i, lane) = value;
    }

    /** Rotates a lane that fell behind back onto the shared index. */
    void level (int lane) noexcept
    {
        const int from = indexOf (lane), to = at();
        if (from == to)
            return;
        for (int j = 0, i = from; j < length; ++j, i = i + 1 < length ? i + 1 : 0)
            scratch[(size_t) j] = slot (i, lane);
        for (int j = 0, i = to; j < length; ++j, i = i + 1 < length ? i + 1 : 0)
            slot (i, lane) = scratch[(size_t) j];
        own[lane] = to;
    }

    /** For the lanes in `act` (`live`: the same as a mask): writes x at the
        lane's index, steps the index and returns the value there (a delay of
        `length` steps); what the other lanes return means nothing. F: the lane
        pack (lanes::Fv, or lanes::Fw inside code compiled for AVX). */
    template <typename F>
    F push (const F& x, int act, const typename F::Mask& live) noexcept
    {
        using Mask = typename F::Mask;
        const int next = row + voices < rowsEnd ? row + voices : 0;
        float* const here = data.data() + (unsigned) row;
        const float* const nextRow = data.data() + (unsigned) next;

        // Every lane of the pack steps on the shared index (the usual case; onShared
        // holds lanes only after a push on a ring with a length).
        if (act == Mask::allLanes && onShared == act)
        {
            x.store (here);
            const F out = F::load (nextRow);
            row = next;
            return out;
        }

        if (length <= 0)
            return x;

        if (act != onShared)
            regroup (act);

        // onShared now holds only lanes of act, all of the pack's own lanes here.
        if ((onShared & Mask::allLanes) == Mask::allLanes)
            x.store (here);
        else if (onShared != 0)
            select (onShared == act ? live : Mask::fromBits (onShared), x, F::load (here)).store (here); // ADL: any pack
        F out = onShared != 0 ? F::load (nextRow) : F();

        if (const int late = act & ~onShared; late != 0)
        {
            // Through memory, so that `out` stays in registers on the usual path.
            float xs[voices], outs[voices];
            x.store (xs);
            out.store (outs);
            stepBehind (late, xs, outs);
            out = F::load (outs);
        }

        row = next;
        return out;
    }

    /** Whether two rings of one length side by side (the same ring of two
        sections that run together) can take push()'s short path together:
        every lane of both steps on the shared index, and both stand at the
        same place. Stepping them with stepTogether() keeps it so. */
    static bool together (const LaneRing& a, const LaneRing& b, int act) noexcept
    {
        return act == lanes::allVoices && a.onShared == act && b.onShared == act && a.row == b.row && a.length == b.length;
    }

    /** That short path for two rings that are together: the rows to write and
        the rows that hold the delayed values; both step. */
    static void stepTogether (LaneRing& a, LaneRing& b, float* (&rows)[2], const float* (&nextRows)[2]) noexcept
    {
        const int next = a.row + voices < a.rowsEnd ? a.row + voices : 0;
        const size_t here = (unsigned) a.row, nextRow = (unsigned) next;
        rows[0] = a.data.data() + here;
        rows[1] = b.data.data() + here;
        nextRows[0] = a.data.data() + nextRow;
        nextRows[1] = b.data.data() + nextRow;
        a.row = b.row = next;
    }

    /** push() for the single lane `lane` alone: the same writes, steps and result.
        `fixedLength`: the ring's length where the caller knows it. */
    template <int fixedLength = 0>
    float pushOne (float x, int lane) noexcept
    {
        const int act = 1 << lane;
        // In 64 bits, where they serve as offsets with no widening.
        const size_t here = (unsigned) row, end = (unsigned) (fixedLength != 0 ? fixedLength * voices : rowsEnd);
        const size_t after = here + voices, next = after & (0 - (size_t) (after < end)); // no branch
        if (onShared == act) [[likely]] // the usual case: the lane steps on the shared index
        {
            float* const column = data.data() + lane;
            column[here] = x;
            const float out = column[next];
            row = (int) next;
            return out;
        }
        return pushOneApart (x, lane, (int) next);
    }

private:
    // pushOne() where the lane is not alone on the shared index: out of line, so that the
    // usual step keeps nothing of it in registers.
    __attribute__ ((noinline, cold)) float pushOneApart (float x, int lane, int next) noexcept
    {
        const int act = 1 << lane;
        if (length <= 0)
            return x;

        if (act != onShared)
            regroup (act);

        float out;
        if (onShared != 0)
        {
            data[(size_t) (row + lane)] = x;
            out = data[(size_t) (next + lane)];
        }
        else
        {
            const int i = own[lane];
            const int after = i + 1 < length ? i + 1 : 0;
            slot (i, lane) = x;
            out = slot (after, lane);
            own[lane] = after;
        }
        row = next;
        return out;
    }

    // A lane leaves the shared index and keeps its own.
    void leave (int lane, int index) noexcept
    {
        own[lane] = index;
        onShared &= ~(1 << lane);
    }

    // Lanes that sit this step out keep their index while the shared one moves on;
    // lanes that come back on it join the shared step again.
    __attribute__ ((noinline)) void regroup (int act) noexcept
    {
        for (int idle = onShared & ~act; idle != 0; idle &= idle - 1)
            leave (std::countr_zero ((unsigned) idle), at());
        for (int back = act & ~onShared; back != 0; back &= back - 1)
        {
            const int l = std::countr_zero ((unsigned) back);
            if (own[l] == at())
                onShared |= 1 << l;
        }
    }

    // The lanes in `late` on their own indices.
    __attribute__ ((noinline)) void stepBehind (int late, const float* xs, float* outs) noexcept
    {
        for (; late != 0; late &= late - 1)
        {
            const int l = std::countr_zero ((unsigned) late);
            const int i = own[l];
            const int after = i + 1 < length ? i + 1 : 0;
            slot (i, l) = xs[l];
            outs[l] = slot (after, l);
            own[l] = after;
        }
    }

    std::vector<float> data, scratch;
    int length = 0;
    // The shared index times the row's width (the offset of its row), so that a step
    // needs no multiplication; at() is the index.
    int row = 0;
    int rowsEnd = 0; // length times the row's width
    int at() const noexcept { return row / voices; }
    int onShared = 0;  // lanes that step on the shared index (the others on `own`)
    int own[voices] {}; // the own index of each lane outside onShared
};
