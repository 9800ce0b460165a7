#pragma once

// Two-path polyphase all-pass half-band stage with N coefficients, used as a
// 2x decimator and as a 2x interpolator. Audio thread only.

#include <cstddef>

#include "platform/hiir/PolyphaseIir2Designer.h"

namespace hiir
{
    template <int N>
    class HalfBandStage
    {
    public:
        void set_coefs (const double coefs[])
        {
            for (size_t i = 0; i < (size_t) N; ++i)
                coef[i] = (float) coefs[i];
        }

        void design (double transition)
        {
            double c[static_cast<size_t> (N)];
            PolyphaseIir2Designer::compute_coefs_spec_order_tbw (c, N, transition);
            set_coefs (c);
        }

        void clear_buffers() noexcept
        {
            for (size_t i = 0; i < (size_t) N; ++i)
                x[i] = y[i] = 0.0f;
        }

        /** Runs the pair (a, b) through the two all-pass chains in place. */
        inline void processPair (float& a, float& b) noexcept
        {
            for (size_t i = 0; i < (size_t) N; i += 2)
            {
                const float t = (a - y[i]) * coef[i] + x[i];
                const float u = (b - y[i + 1]) * coef[i + 1] + x[i + 1];
                x[i] = a;
                x[i + 1] = b;
                y[i] = t;
                y[i + 1] = u;
                a = t;
                b = u;
            }
        }

        /** Decimator: two input samples in time order, one output sample. */
        inline float process_sample (const float in0, const float in1) noexcept
        {
            float a = in1, b = in0;
            processPair (a, b);
            return 0.5f * (a + b);
        }

        /** Interpolator: one input sample, two output samples in time order. */
        inline void process_sample_up (float& out0, float& out1, const float in) noexcept
        {
            float a = in, b = in;
            processPair (a, b);
            out0 = a;
            out1 = b;
        }

        float coef[static_cast<size_t> (N)] {};
        float x[static_cast<size_t> (N)] {};
        float y[static_cast<size_t> (N)] {};
    };

    template <int N> using Downsampler2xFpu = HalfBandStage<N>;
    template <int N> using Upsampler2xFpu = HalfBandStage<N>;
}
