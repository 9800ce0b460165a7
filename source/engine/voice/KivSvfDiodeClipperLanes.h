#pragma once

#include "KivSvfDiodeClipper.h"
#include "Lanes.h"

/** KivSvfDiodeClipper for four voices side by side, one per lane. Each lane
    performs the scalar stage's operations in the same order, so it gives the
    same bits; the scalar branches become selects that choose the operands of
    one shared division. Audio thread only. */
class KivSvfDiodeClipperLanes
{
public:
    using f4 = lanes::f4;
    using i4 = lanes::i4;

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
        z1L = z2L = z1R = z2R = lanes::splat (0.0001f);
        noiseState = noiseLow = lanes::splat (0.0f);
    }

    void loadLane (int lane, const KivSvfDiodeClipper& s) noexcept
    {
        z1L[lane] = s.z1L;
        z2L[lane] = s.z2L;
        z1R[lane] = s.z1R;
        z2R[lane] = s.z2R;
        g[lane] = s.g;
        k[lane] = s.k;
        inputGain[lane] = s.inputGain;
        noiseSeed[lane] = s.noiseSeed;
        resonance[lane] = s.resonance;
        noiseState[lane] = s.noiseFilter.state;
        noiseLow[lane] = s.noiseFilter.low;
        loadRates (lane, s);
    }

    void storeLane (int lane, KivSvfDiodeClipper& s) const noexcept
    {
        s.z1L = z1L[lane];
        s.z2L = z2L[lane];
        s.z1R = z1R[lane];
        s.z2R = z2R[lane];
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

    void calcCoefficients (f4 cutoff, f4 res, f4 c, bool boost) noexcept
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
        g = w * (((w2 - 378.0f) * w2 + 17325.0f) * w2 - 135135.0f)
              / (((28.0f * w2 - 3150.0f) * w2 + 62370.0f) * w2 - 135135.0f);
        k = 2.0f - 2.0f * res;

        const float t = boost ? 0.5f : 0.7f;
        const float u = boost ? 0.2f : 0.65f;
        inputGain = 1.0f - u * lanes::pow2 (t * lanes::log2 (c));
        resonance = c;
    }

    inline void processSatDiodeReverse (f4& left, f4& right) noexcept
    {
        const f4 D = (g + 2.0f * k - 2.0f) * g + 1.0f;
        const f4 noise = nextNoise();
        left = channel (left * inputGain, z1L, z2L, D, noise);
        right = channel (right * inputGain, z1R, z2R, D, noise);
    }

    f4 z1L = lanes::splat (0.0001f), z2L = lanes::splat (0.0001f), z1R = lanes::splat (0.0001f), z2R = lanes::splat (0.0001f);
    f4 g = lanes::splat (7.9176f);
    f4 k = lanes::splat (2.0f);
    f4 sampleRate {}, inputGain = lanes::splat (1.0f);
    i4 noiseSeed = lanes::splat (12);
    f4 resonance {}, invSampleRate {};
    f4 noiseRate {}, noiseCutoff {}, noiseG {}, noiseState {}, noiseLow {};

private:
    void loadRates (int lane, const KivSvfDiodeClipper& s) noexcept
    {
        sampleRate[lane] = s.sampleRate;
        invSampleRate[lane] = s.invSampleRate;
        noiseRate[lane] = s.noiseFilter.sampleRate;
        noiseCutoff[lane] = s.noiseFilter.cutoff;
        noiseG[lane] = s.noiseFilter.g;
    }

    inline f4 nextNoise() noexcept
    {
        noiseSeed = lanes::nextSeed (noiseSeed);
        const f4 n = lanes::toFloat (noiseSeed) * 2.3283064e-10f;
        const f4 a = (5.0f * resonance + 1.0f) * n;
        const f4 v = (a - noiseState) * noiseG;
        const f4 lp = noiseState + v;
        noiseState = lp + v;
        noiseLow = lp;
        return 0.00015f * (a + n - lp);
    }

    // The scalar stage's three cases (s == 0, x < 20, clamped th) differ only in
    // the operands of the band-pass division, so the lanes pick them by select.
    inline f4 channel (f4 in, f4& z1, f4& z2, f4 D, f4 noise) const noexcept
    {
        using lanes::select;
        const f4 s = z1;
        const f4 numerator = z1 - g * z2 + g * in;
        const f4 twoG = 2.0f * g;
        const f4 d = select (s > 0.0f, 1.001f * s, s);
        const f4 x = 4.0f * d * d;
        const f4 p = d * (135135.0f + x * (17325.0f + x * (378.0f + x)));
        const f4 q = 135135.0f + x * (62370.0f + x * (3150.0f + 28.0f * x));
        f4 top = p * numerator;
        f4 bottom = p * D + twoG * s * q;

        const i4 zero = s == 0.0f;
        const i4 clamped = ~(x < 20.0f) & ~zero;
        if (lanes::any (clamped)) // rare: only states far beyond full scale
        {
            f4 th = p / q;
            th = select (th < -1.0f, lanes::splat (-1.0f), select (th > 1.0f, lanes::splat (1.0f), th));
            top = select (clamped, th * numerator, top);
            bottom = select (clamped, th * D + twoG * s, bottom);
        }
        top = select (zero, numerator, top);
        bottom = select (zero, D + twoG, bottom);

        f4 bp = top / bottom;
        bp += noise;
        const f4 out = z2 + g * bp;
        z1 = 2.0f * bp - z1;
        z2 = z2 + twoG * bp;
        return out;
    }
};
