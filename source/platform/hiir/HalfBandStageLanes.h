#pragma once

// HalfBandStage for several independent filters side by side, one per lane of
// a vector type V (GCC vector extension). Every lane performs the scalar
// stage's operations in the same order, so it gives the same bits.
// Audio thread only.

#include <cstddef>

#include "HalfBandStage.h"

namespace hiir
{
    template <int N, typename V>
    class HalfBandStageLanes
    {
    public:
        void design (double transition)
        {
            HalfBandStage<N> scalar;
            scalar.design (transition);
            for (size_t i = 0; i < (size_t) N; ++i)
                coef[i] = V {} + scalar.coef[i];
        }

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

        inline void processPair (V& a, V& b) noexcept
        {
            for (size_t i = 0; i < (size_t) N; i += 2)
            {
                const V t = (a - y[i]) * coef[i] + x[i];
                const V u = (b - y[i + 1]) * coef[i + 1] + x[i + 1];
                x[i] = a;
                x[i + 1] = b;
                y[i] = t;
                y[i + 1] = u;
                a = t;
                b = u;
            }
        }

        inline V process_sample (const V in0, const V in1) noexcept
        {
            V a = in1, b = in0;
            processPair (a, b);
            return 0.5f * (a + b);
        }

        inline void process_sample_up (V& out0, V& out1, const V in) noexcept
        {
            V a = in, b = in;
            processPair (a, b);
            out0 = a;
            out1 = b;
        }

        V coef[N] {};
        V x[N] {};
        V y[N] {};
    };
}
