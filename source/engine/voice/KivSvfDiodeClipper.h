#pragma once

#include "engine/FastMath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

/** One nonlinear state-variable low-pass stage for two channels, run at four
    times the host rate: a trapezoidal SVF whose first integrator bends like a
    diode clipper, plus a little resonance-dependent noise. Audio thread only. */
class KivSvfDiodeClipper
{
public:
    enum class FilterType { lowPass };

    explicit KivSvfDiodeClipper (float = 0.0f)
    {
        const int r = std::rand();
        noiseSeed = r == 0 ? 12 : r;
        setSampleRate (44100.0f);
    }

    /** A stage whose whole state is loaded next: it draws no seed, so that the
        audio thread leaves the C library's generator (and its lock) alone. */
    struct Unseeded {};
    explicit KivSvfDiodeClipper (Unseeded) noexcept { setSampleRate (44100.0f); }

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        invSampleRate = 1.0f / rate;
        noiseFilter.sampleRate = rate;
        noiseFilter.cutoff = 10000.0f;
        const float t = std::tan (3.14159265f * noiseFilter.cutoff / rate);
        noiseFilter.g = t / (1.0f + t);
    }

    void reset() noexcept
    {
        z1L = z2L = z1R = z2R = 0.0001f;
        noiseFilter.state = 0.0f;
        noiseFilter.low = 0.0f;
    }

    void calcCoefficients (float cutoff, float res, float c, bool boost) noexcept
    {
        const float f = 440.0f * fastpow2 (cutoff * 10.583334f - 7.0f);
        const float fmax = boost ? sampleRate * 0.5f - 1.0f : 29000.0f;
        float h = f < fmax ? f : fmax;
        h = h > 1.0f ? h : 1.0f;

        if (! boost && h < 150.0f)
        {
            const float fall = 1.0f - 0.006666667f * h;
            res += -0.1f * c * (fall > 0.0f ? fall : 0.0f);
        }

        const float m = h * invSampleRate;
        const float w = m > 0.3f ? 0.9424779f : 3.14159265f * m;
        const float w2 = w * w;
        g = w * (((w2 - 378.0f) * w2 + 17325.0f) * w2 - 135135.0f)
              / (((28.0f * w2 - 3150.0f) * w2 + 62370.0f) * w2 - 135135.0f);
        k = 2.0f - 2.0f * res;

        const float t = boost ? 0.5f : 0.7f;
        const float u = boost ? 0.2f : 0.65f;
        inputGain = 1.0f - u * fastpow2 (t * fastlog2 (c));
        resonance = c;
    }

    /** fused: whether the step's multiply-adds round once (the filter's form
        on processors with FMA) or twice; the two differ in the last bits. */
    template <bool fused = false>
    inline void processSatDiodeReverse (float& left, float& right) noexcept
    {
        const float D = (g + 2.0f * k - 2.0f) * g + 1.0f;
        const float noise = nextNoise();
        left = channel<fused> (left * inputGain, z1L, z2L, D, noise);
        right = channel<fused> (right * inputGain, z1R, z2R, D, noise);
    }

    /** a * b + c, rounded once where fused. */
    template <bool fused>
    static inline float multiplyAdd (float a, float b, float c) noexcept
    {
        if constexpr (fused)
            return __builtin_fmaf (a, b, c);
        else
            return a * b + c;
    }

    float z1L = 0.0001f, z2L = 0.0001f, z1R = 0.0001f, z2R = 0.0001f;
    float g = 7.9176f;
    float k = 2.0f;
    float sampleRate = 44100.0f;
    float inputGain = 1.0f;
    int32_t noiseSeed = 12;
    float resonance = 0.0f;
    float invSampleRate = 1.0f / 44100.0f;

    struct OnePole
    {
        float sampleRate = 44100.0f, cutoff = 10000.0f, g = 0.0f, state = 0.0f, low = 0.0f;
    } noiseFilter;

private:
    inline float nextNoise() noexcept
    {
        noiseSeed = nextSeed (noiseSeed);
        const float n = static_cast<float> (noiseSeed) * 2.3283064e-10f;
        const float a = (5.0f * resonance + 1.0f) * n;
        const float v = (a - noiseFilter.state) * noiseFilter.g;
        const float lp = noiseFilter.state + v;
        noiseFilter.state = lp + v;
        noiseFilter.low = lp;
        return 0.00015f * (a + n - lp);
    }

    // One channel: the integrator is bent by l = tanh(2d)/2 / s (Padé form, clamped),
    // folded into the band-pass solve so that one division serves both. The
    // division gives the first integrator's next value directly (the band-pass
    // less the integrator, put over the same divisor), and the Padé polynomials
    // are taken in halves (Estrin): the chain from one step's integrator to the
    // next is about 40 cycles by the operations' latencies, where Horner's form
    // and a division followed by two additions took about 55. 2d is exactly
    // twice d (1.001 and 2.002 differ by a power of two).
    template <bool fused>
    inline float channel (float in, float& z1, float& z2, float D, float noise) const noexcept
    {
        const auto fma = multiplyAdd<fused>;
        const float s = z1;
        const float numerator = fma (g, in, fma (-g, z2, z1));
        const float c = 2.0f * noise - s;
        float top, bottom;
        if (s == 0.0f)
        {
            top = 2.0f * numerator;
            bottom = D + 2.0f * g;
        }
        else
        {
            const float twoD = s > 0.0f ? 2.002f * s : 2.0f * s;
            const float x = twoD * twoD;
            const float x2 = x * x;
            const float p = fma (x2, 378.0f + x, fma (17325.0f, x, 135135.0f)); // over d
            const float q = fma (x2, fma (28.0f, x, 3150.0f), fma (62370.0f, x, 135135.0f));
            const float twoGs = 2.0f * g * s;
            if (x < 20.0f) // |th| < 1 here: no clamp
            {
                top = (twoD * numerator) * p;
                bottom = fma (twoD * (0.5f * D), p, twoGs * q);
            }
            else
            {
                float th = (0.5f * twoD) * p / q;
                th = th < -1.0f ? -1.0f : (th > 1.0f ? 1.0f : th);
                top = 2.0f * (th * numerator);
                bottom = fma (th, D, twoGs);
            }
        }
        const float next = fma (c, bottom, top) / bottom;
        const float twoBp = next + s;
        const float out = fma (0.5f * g, twoBp, z2);
        z1 = next;
        z2 = fma (g, twoBp, z2);
        return out;
    }
};
