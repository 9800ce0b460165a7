#pragma once

#include "engine/voice/KivSvfDiodeClipper.h"
#include "engine/voice/StereoLanes.h"
#include "platform/hiir/HalfBandStageLanes.h"

/** KivSvfDiodeClipper for four voices side by side: the coefficients and noise
    one voice per lane, the two channels' integrators in stereo lanes. Each lane
    performs the scalar stage's operations in the same order, so it gives the
    same bits; the scalar branches become selects that choose the operands of
    one shared division. Audio thread only. */
class KivSvfDiodeClipperLanes
{
public:
    using f4 = lanes::f4;
    using i4 = lanes::i4;
    using f8 = lanes::f8;
    using i8 = lanes::i8;

    KivSvfDiodeClipperLanes() { setSampleRate (44100.0f); }

    /** As KivSvfDiodeClipper::setSampleRate, all lanes. */
    void setSampleRate (float rate) noexcept
    {
        const float cutoff = 10000.0f;
        const float t = std::tan (3.14159265f * cutoff / rate);
        sampleRate = noiseRate = lanes::splat (rate);
        invSampleRate = lanes::splat (1.0f / rate);
        noiseCutoff = lanes::splat (cutoff);
        noiseG = lanes::splat (t / (1.0f + t));
    }

    void reset() noexcept
    {
        z1 = z2 = lanes::splat8 (0.0001f);
        noiseState = noiseLow = lanes::splat (0.0f);
    }

    void loadLane (int lane, const KivSvfDiodeClipper& s) noexcept
    {
        z1[lane] = s.z1L;
        z2[lane] = s.z2L;
        z1[lane + 4] = s.z1R;
        z2[lane + 4] = s.z2R;
        g[lane] = s.g;
        k[lane] = s.k;
        sampleRate[lane] = s.sampleRate;
        inputGain[lane] = s.inputGain;
        noiseSeed[lane] = s.noiseSeed;
        resonance[lane] = s.resonance;
        invSampleRate[lane] = s.invSampleRate;
        noiseRate[lane] = s.noiseFilter.sampleRate;
        noiseCutoff[lane] = s.noiseFilter.cutoff;
        noiseG[lane] = s.noiseFilter.g;
        noiseState[lane] = s.noiseFilter.state;
        noiseLow[lane] = s.noiseFilter.low;
    }

    void storeLane (int lane, KivSvfDiodeClipper& s) const noexcept
    {
        s.z1L = z1[lane];
        s.z2L = z2[lane];
        s.z1R = z1[lane + 4];
        s.z2R = z2[lane + 4];
        s.g = g[lane];
        s.k = k[lane];
        s.sampleRate = sampleRate[lane];
        s.inputGain = inputGain[lane];
        s.noiseSeed = noiseSeed[lane];
        s.resonance = resonance[lane];
        s.invSampleRate = invSampleRate[lane];
        s.noiseFilter.sampleRate = noiseRate[lane];
        s.noiseFilter.cutoff = noiseCutoff[lane];
        s.noiseFilter.g = noiseG[lane];
        s.noiseFilter.state = noiseState[lane];
        s.noiseFilter.low = noiseLow[lane];
    }

    /** As KivSvfDiodeClipper::calcCoefficients, lane by lane. */
    template <typename Keep = hiir::AllLanes>
    inline void calcCoefficients (f4 cutoff, f4 res, f4 c, bool boost, const Keep& keep = {}) noexcept
    {
        using lanes::select, lanes::splat;
        const f4 f = 440.0f * lanes::pow2 (cutoff * 10.583334f - 7.0f);
        const f4 fmax = boost ? sampleRate * 0.5f - 1.0f : splat (29000.0f);
        f4 h = select (f < fmax, f, fmax);
        h = select (h > 1.0f, h, splat (1.0f));

        if (! boost)
        {
            const f4 fall = 1.0f - 0.006666667f * h;
            const f4 lowered = res + -0.1f * c * select (fall > 0.0f, fall, splat (0.0f));
            res = select (h < 150.0f, lowered, res);
        }

        const f4 m = h * invSampleRate;
        const f4 w = select (m > 0.3f, splat (0.9424779f), 3.14159265f * m);
        const f4 w2 = w * w;
        g = keep (w * (((w2 - 378.0f) * w2 + 17325.0f) * w2 - 135135.0f)
                    / (((28.0f * w2 - 3150.0f) * w2 + 62370.0f) * w2 - 135135.0f),
                  g);
        k = keep (2.0f - 2.0f * res, k);

        const float t = boost ? 0.5f : 0.7f;
        const float u = boost ? 0.2f : 0.65f;
        inputGain = keep (1.0f - u * lanes::pow2 (t * lanes::log2 (c)), inputGain);
        resonance = keep (c, resonance);
    }

    /** Takes the coefficients that another stage computed. */
    template <typename Keep = hiir::AllLanes>
    inline void copyCoefficients (const KivSvfDiodeClipperLanes& other, const Keep& keep = {}) noexcept
    {
        g = keep (other.g, g);
        k = keep (other.k, k);
        inputGain = keep (other.inputGain, inputGain);
        resonance = keep (other.resonance, resonance);
    }

    /** What every 4x step of a host sample derives from the coefficients, in stereo lanes. */
    struct Step
    {
        f8 g, twoG, D, inputGain;
    };

    /** The step values of the current coefficients: the same for any stage that
        holds the same coefficients, and for all four 4x steps of a host sample. */
    template <bool avx>
    inline Step stepValues() const noexcept
    {
        const f8 g8 = lanes::twice<avx> (g);
        return { g8, 2.0f * g8, lanes::twice<avx> ((g + 2.0f * k - 2.0f) * g + 1.0f), lanes::twice<avx> (inputGain) };
    }

    /** One 4x sample of both channels (stereo lanes) in place; avx: whether the
        caller is compiled for AVX; fused: as KivSvfDiodeClipper's (the caller
        compiled for FMA, without contraction). */
    template <bool avx, bool fused = false, typename Keep = hiir::AllLanes>
    inline void processSatDiodeReverse (f8& io, const Keep& keep = {}) noexcept
    {
        processSatDiodeReverse<avx, fused> (io, stepValues<avx>(), keep);
    }

    /** As above, with the step values of this stage's coefficients given. */
    template <bool avx, bool fused = false, typename Keep = hiir::AllLanes>
    inline void processSatDiodeReverse (f8& io, const Step& step, const Keep& keep = {}) noexcept
    {
        const f8 noise = lanes::twice<avx> (nextNoise (keep));
        io = channels<avx, fused> (io * step.inputGain, step, noise, keep);
    }

    /** a * b + c in every lane, rounded once where fused (only inside code
        compiled for FMA). */
    template <bool fused>
    static KIV_LANES_INLINE f8 multiplyAdd (f8 a, f8 b, f8 c) noexcept
    {
        if constexpr (fused)
        {
#if defined(__clang__) // clang checks a builtin's target where it is written
            f8 r {};
            for (int i = 0; i < 8; ++i)
                r[i] = __builtin_fmaf (a[i], b[i], c[i]);
            return r;
#else
            return __builtin_ia32_vfmaddps256 (a, b, c);
#endif
        }
        else
            return a * b + c;
    }

    f8 z1 = lanes::splat8 (0.0001f), z2 = lanes::splat8 (0.0001f); // integrators in stereo lanes
    f4 g = lanes::splat (7.9176f);
    f4 k = lanes::splat (2.0f);
    f4 sampleRate {}, inputGain = lanes::splat (1.0f);
    i4 noiseSeed = lanes::splat (12);
    f4 resonance {}, invSampleRate {};
    f4 noiseRate {}, noiseCutoff {}, noiseG {}, noiseState {}, noiseLow {};

private:
    template <typename Keep>
    inline f4 nextNoise (const Keep& keep) noexcept
    {
        const i4 seed = lanes::nextSeed (noiseSeed);
        noiseSeed = keep (seed, noiseSeed);
        const f4 n = lanes::toFloat (seed) * 2.3283064e-10f;
        const f4 a = (5.0f * resonance + 1.0f) * n;
        const f4 v = (a - noiseState) * noiseG;
        const f4 lp = noiseState + v;
        noiseState = keep (lp + v, noiseState);
        noiseLow = keep (lp, noiseLow);
        return 0.00015f * (a + n - lp);
    }

    // The scalar stage's three cases (s == 0, x < 20, clamped th) differ only in
    // the operands of the division. The common case runs alone; the other two
    // are chosen by select, only when a lane needs them.
    template <bool avx, bool fused, typename Keep>
    inline f8 channels (f8 in, const Step& step, f8 noise, const Keep& keep) noexcept
    {
        using lanes::select, lanes::splat8;
        const auto fma = [] (f8 a, f8 b, f8 c) __attribute__ ((always_inline)) { return multiplyAdd<fused> (a, b, c); };
        const f8 g8 = step.g, twoG = step.twoG, D = step.D;
        const f8 s = z1;
        const f8 numerator = fma (g8, in, fma (-g8, z2, z1));
        const f8 c = 2.0f * noise - s;
        const f8 zeros = splat8 (0.0f);
        const i8 positive = lanes::less<avx> (zeros, s);
        const f8 twoD = select<avx> (positive, 2.002f * s, 2.0f * s);
        const f8 x = twoD * twoD;
        const f8 x2 = x * x;
        const f8 p = fma (x2, 378.0f + x, fma (splat8 (17325.0f), x, splat8 (135135.0f))); // over d
        const f8 q = fma (x2, fma (splat8 (28.0f), x, splat8 (3150.0f)), fma (splat8 (62370.0f), x, splat8 (135135.0f)));
        const f8 twoGs = twoG * s;
        f8 top = (twoD * numerator) * p;
        f8 bottom = fma (twoD * (0.5f * D), p, twoGs * q);

        const i8 zero = lanes::equal<avx> (s, zeros);
        const i8 common = lanes::less<avx> (x, splat8 (20.0f)) & ~zero;
        if (! lanes::all<avx> (common)) // a zero integrator, or a state far beyond full scale
        {
            const f8 one = splat8 (1.0f);
            f8 th = (0.5f * twoD) * p / q;
            th = select<avx> (lanes::less<avx> (th, -one), -one, select<avx> (lanes::less<avx> (one, th), one, th));
            top = select<avx> (common, top, select<avx> (zero, 2.0f * numerator, 2.0f * (th * numerator)));
            bottom = select<avx> (common, bottom, select<avx> (zero, D + twoG, fma (th, D, twoGs)));
        }

        const f8 next = fma (c, bottom, top) / bottom;
        const f8 twoBp = next + s;
        const f8 out = fma (0.5f * g8, twoBp, z2);
        z1 = keep (next, z1);
        z2 = keep (fma (g8, twoBp, z2), z2);
        return out;
    }
};
