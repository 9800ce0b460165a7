#pragma once

// HalfBandStage for several independent filters side by side, one per lane of
// a vector type V (GCC vector extension). Every lane performs the scalar
// stage's operations in the same order, so it gives the same bits. Each
// processing call takes a `keep (now, before)` policy through which every
// memory write passes, so that a caller can leave some lanes untouched.
// A caller compiled for a wider instruction set than the default must inline
// the processing calls (flatten itself), as wide vectors passed by value must
// not cross a call between code built for different instruction sets.
// Audio thread only.

#include <cstddef>

#include "platform/hiir/HalfBandStage.h"

namespace hiir
{
    /** The policy that writes every lane. */
    struct AllLanes
    {
        template <typename T>
        inline T operator() (T now, T) const noexcept { return now; }
    };

    template <int N, typename V>
    class HalfBandStageLanes
    {
    public:
        void clear_buffers() noexcept
        {
            for (size_t i = 0; i < (size_t) N; ++i)
                x[i] = y[i] = V {};
        }

        void loadLane (int lane, const HalfBandStage<N>& s) noexcept
        {
            for (size_t i = 0; i < (size_t) N; ++i)
            {
                coef[i][lane] = s.coef[i];
                x[i][lane] = s.x[i];
                y[i][lane] = s.y[i];
            }
        }

        void storeLane (int lane, HalfBandStage<N>& s) const noexcept
        {
            for (size_t i = 0; i < (size_t) N; ++i)
            {
                s.coef[i] = coef[i][lane];
                s.x[i] = x[i][lane];
                s.y[i] = y[i][lane];
            }
        }

        template <typename Keep = AllLanes>
        inline void processPair (V& a, V& b, const Keep& keep = {}) noexcept
        {
            for (size_t i = 0; i < (size_t) N; i += 2)
            {
                const V t = (a - y[i]) * coef[i] + x[i];
                const V u = (b - y[i + 1]) * coef[i + 1] + x[i + 1];
                x[i] = keep (a, x[i]);
                x[i + 1] = keep (b, x[i + 1]);
                y[i] = keep (t, y[i]);
                y[i + 1] = keep (u, y[i + 1]);
                a = t;
                b = u;
            }
        }

        template <typename Keep = AllLanes>
        inline V process_sample (const V in0, const V in1, const Keep& keep = {}) noexcept
        {
            V a = in1, b = in0;
            processPair (a, b, keep);
            return 0.5f * (a + b);
        }

        template <typename Keep = AllLanes>
        inline void process_sample_up (V& out0, V& out1, const V in, const Keep& keep = {}) noexcept
        {
            V a = in, b = in;
            processPair (a, b, keep);
            out0 = a;
            out1 = b;
        }

        // Template arguments drop a vector type's alignment attribute, so the
        // members take a vector's natural alignment, its size, themselves.
        alignas (sizeof (V)) V coef[static_cast<size_t> (N)] {};
        alignas (sizeof (V)) V x[static_cast<size_t> (N)] {};
        alignas (sizeof (V)) V y[static_cast<size_t> (N)] {};
    };
}
