/*
 * Holds each channel's two half-band decimators, 4x to 2x and 2x to 1x. The caller passes pairs of
 * 4x samples through processDownsampleStereo2, then passes pairs of the resulting 2x samples to
 * the down2 filters directly. reset clears all four filters' histories.
 */
#pragma once

#include "platform/hiir/HalfBandStage.h"

/** Per-channel 4x → 2x → 1x half-band decimation for the voice filter. */
template <int Factor>
class HiirOversampler
{
public:
    static_assert (Factor == 4, "the voice filter runs at four times the host rate");

    HiirOversampler()
    {
        for (auto* d : { &down4Left, &down4Right })
            d->design (0.01);
        for (auto* d : { &down2Left, &down2Right })
            d->design (0.255);
    }

    void reset() noexcept
    {
        down4Left.clear_buffers();
        down4Right.clear_buffers();
        down2Left.clear_buffers();
        down2Right.clear_buffers();
        scratch[0] = scratch[1] = 0.0f;
    }

    /* Turns one 4x pair per channel into a single 2x sample, written back into l0 and r0; l1 and
       r1 keep their input values. */
    static inline void processDownsampleStereo2 (hiir::Downsampler2xFpu<8>& left, hiir::Downsampler2xFpu<8>& right,
                                                 float& l0, float& r0, float& l1, float& r1) noexcept
    {
        l0 = left.process_sample (l0, l1);
        r0 = right.process_sample (r0, r1);
    }

    hiir::Downsampler2xFpu<8> down4Left, down4Right;
    hiir::Downsampler2xFpu<4> down2Left, down2Right;
    float scratch[2] {};
};
