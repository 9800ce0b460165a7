#pragma once

#include <atomic>

#include "engine/CpuFeatures.h"
#include "engine/voice/HiirOversampler.h"
#include "engine/voice/KivSvfDiodeClipper.h"

/** The voice filter: 2x → 4x interpolation, two diode-clipper SVF stages in
    series at 4x, then 4x → 2x → 1x decimation. Audio thread only. */
class FilterHandler
{
public:
    FilterHandler()
    {
        upLeft.design (0.01);
        upRight.design (0.01);
        setSampleRate (44100.0f);
    }

    void setSampleRate (float hostRate) noexcept
    {
        stage1.setSampleRate (4.0f * hostRate);
        stage2.setSampleRate (4.0f * hostRate);
        reset();
    }

    void reset() noexcept
    {
        stage1.reset();
        stage2.reset();
        upLeft.clear_buffers();
        upRight.clear_buffers();
        oversampler.reset();
    }

    /** Two 2x samples per channel in, one host sample per channel out. */
    inline void process (float a0, float a1, float b0, float b1, float cutoff, float resonance,
                         float rawResonance, bool boost, float& outA, float& outB) noexcept
    {
        if (fused)
            run<true> (a0, a1, b0, b1, cutoff, resonance, rawResonance, boost, outA, outB);
        else
            run<false> (a0, a1, b0, b1, cutoff, resonance, rawResonance, boost, outA, outB);
    }

    /** The stages' multiply-adds rounded once (as the filter bank computes them
        where the processor has FMA) or twice (as it does elsewhere). Returns
        whether they are fused. */
    bool useFma (bool wanted) noexcept
    {
        fused = wanted;
        return fused;
    }

    /** Whether filters (and filter banks) made from now on fuse: on where the
        processor has FMA. Tests and benches turn it off before rendering, to
        hear the other form. Returns whether it is on. */
    static bool fuseByDefault (bool wanted) noexcept
    {
        const bool on = wanted && processorHasFma();
        fusedByDefault.store (on, std::memory_order_relaxed);
        return on;
    }

    static bool fusesByDefault() noexcept { return fusedByDefault.load (std::memory_order_relaxed); }

    KivSvfDiodeClipper stage1, stage2;
    hiir::Upsampler2xFpu<4> upLeft, upRight;
    HiirOversampler<4> oversampler;
    bool fused = fusesByDefault();

private:
    static inline std::atomic<bool> fusedByDefault { processorHasFma() };

    template <bool fusedForm>
    inline void run (float a0, float a1, float b0, float b1, float cutoff, float resonance, float rawResonance, bool boost,
                     float& outA, float& outB) noexcept
    {
        float a[4], b[4];
        upLeft.process_sample_up (a[0], a[1], a0);
        upLeft.process_sample_up (a[2], a[3], a1);
        upRight.process_sample_up (b[0], b[1], b0);
        upRight.process_sample_up (b[2], b[3], b1);

        stage1.calcCoefficients (cutoff, resonance, rawResonance, boost);
        stage2.g = stage1.g;
        stage2.k = stage1.k;
        stage2.inputGain = stage1.inputGain;
        stage2.resonance = stage1.resonance;

        // Stage 2 trails stage 1 by one sample so their dependency chains overlap;
        // each stage still sees its samples in order.
        stage1.processSatDiodeReverse<fusedForm> (a[0], b[0]);
        for (int i = 1; i < 4; ++i)
        {
            stage1.processSatDiodeReverse<fusedForm> (a[i], b[i]);
            stage2.processSatDiodeReverse<fusedForm> (a[i - 1], b[i - 1]);
        }
        stage2.processSatDiodeReverse<fusedForm> (a[3], b[3]);

        HiirOversampler<4>::processDownsampleStereo2 (oversampler.down4Left, oversampler.down4Right, a[0], b[0], a[1], b[1]);
        HiirOversampler<4>::processDownsampleStereo2 (oversampler.down4Left, oversampler.down4Right, a[2], b[2], a[3], b[3]);

        outA = oversampler.down2Left.process_sample (a[0], a[2]);
        outB = oversampler.down2Right.process_sample (b[0], b[2]);
    }
};
