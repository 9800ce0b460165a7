#pragma once

// HalfBandStage for two channels in one four-lane vector type V (GCC vector
// extension), each channel's two all-pass paths side by side: lanes 0 and 1
// hold channel 0's paths (even and odd coefficients), lanes 2 and 3 channel
// 1's. Every lane performs the scalar stage's operations in the same order, so
// it gives the same bits, with half the vector operations of a filter per lane.
// Audio thread only.

#include <cstddef>

#include "platform/hiir/HalfBandStage.h"

namespace hiir
{
    template <int N, typename V>
    class HalfBandStagePair
    {
        static_assert (N % 2 == 0);
        static constexpr size_t pairs = static_cast<size_t> (N / 2);

    public:
        void loadChannel (int channel, const HalfBandStage<N>& s) noexcept
        {
            for (size_t j = 0; j < pairs; ++j)
                for (size_t path = 0; path < 2; ++path)
                {
                    const size_t lane = 2 * static_cast<size_t> (channel) + path;
                    coef[j][lane] = s.coef[2 * j + path];
                    x[j][lane] = s.x[2 * j + path];
                    y[j][lane] = s.y[2 * j + path];
                }
        }

        void storeChannel (int channel, HalfBandStage<N>& s) const noexcept
        {
            for (size_t j = 0; j < pairs; ++j)
                for (size_t path = 0; path < 2; ++path)
                {
                    const size_t lane = 2 * static_cast<size_t> (channel) + path;
                    s.coef[2 * j + path] = coef[j][lane];
                    s.x[2 * j + path] = x[j][lane];
                    s.y[2 * j + path] = y[j][lane];
                }
        }

        /** process_sample_up on both channels, from { in0, in0, in1, in1 }: each
            channel's first output in its even lane, its second in its odd one. */
        inline V process_sample_up (V in) noexcept { return run (in); }

        /** process_sample on both channels, from { in1, in0 } of channel 0 then of
            channel 1 (the later sample first, as the stage pairs them): each
            channel's output in both of its lanes. */
        inline V process_sample (V in) noexcept
        {
            const V v = run (in);
            return 0.5f * (v + __builtin_shufflevector (v, v, 1, 0, 3, 2));
        }

        // Template arguments drop a vector type's alignment attribute.
        alignas (sizeof (V)) V coef[pairs] {};
        alignas (sizeof (V)) V x[pairs] {};
        alignas (sizeof (V)) V y[pairs] {};

    private:
        inline V run (V v) noexcept
        {
            for (size_t j = 0; j < pairs; ++j)
            {
                const V t = (v - y[j]) * coef[j] + x[j];
                x[j] = v;
                y[j] = t;
                v = t;
            }
            return v;
        }
    };
}
