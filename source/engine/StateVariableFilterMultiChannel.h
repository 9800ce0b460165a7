#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

/** Stage types of the state-variable filters. */
enum FLT_TYPE : int
{
    BELL = 0,
    LOWSHELF,
    LOWPASS,
    HIGHSHELF,
    HIGHPASS,
    NOTCH,
    BANDPASS,
    PEAK,
    ALLPASS,
    TILT
};

/** Second-order trapezoidal state-variable filter for N channels. The output
    is m0 * input + m1 * band + m2 * low; the ten types differ only in those
    weights. This base design is the bilinear one with a rational tangent.
    Audio thread only (display copies live on the message thread). */
template <int N>
class StateVariableFilterMultiChannel
{
public:
    // The magnitude-matched design derives from this one and replaces update().
    virtual ~StateVariableFilterMultiChannel() = default;

    virtual void tick (float& x) { tickOneChannel (x, 0); }

    virtual void tickOneChannel (float& x, int channel)
    {
        const double in = x;
        const double e = in - ic2eq[channel];
        const double band = a1 * ic1eq[channel] + a2 * e;
        const double low = ic2eq[channel] + a2 * ic1eq[channel] + a3 * e;
        ic1eq[channel] = 2.0 * band - ic1eq[channel];
        ic2eq[channel] = 2.0 * low - ic2eq[channel];
        x = static_cast<float> (m0 * in + m1 * band + m2 * low);
    }

    virtual float computeK (float qValue, bool useA) { return useA ? 1.0f / (qValue * gainA) : 1.0f / qValue; }

    virtual void computeA (float gValue, float kValue)
    {
        a1 = 1.0 / (1.0 + static_cast<double> (gValue) * (static_cast<double> (gValue) + kValue));
        a2 = gValue * a1;
        a3 = gValue * a2;
    }

    virtual void updateFast() { computeA (g, k); }

    virtual void update (float newCutoff, float newQ, FLT_TYPE newType)
    {
        const float fc = std::clamp (newCutoff, 0.0f, sampleRate * 0.5f);
        const float w = fc * 3.14159265f * inverseSampleRate;
        const float wSquared = w * w;
        g = w * (((wSquared - 378.0f) * wSquared + 17325.0f) * wSquared - 135135.0f)
            / (((28.0f * wSquared - 3150.0f) * wSquared + 62370.0f) * wSquared - 135135.0f);

        const float A = gainA;
        float newK = computeK (newQ, false);
        float newG = g;
        double weight0 = 0.0, weight1 = 0.0, weight2 = 0.0;

        switch (newType)
        {
            case BELL:      newK = computeK (newQ, true); weight0 = 1.0; weight1 = newK * (A * A - 1.0f); break;
            case LOWSHELF:  newG = g / sqrtGainA; weight0 = 1.0; weight1 = newK * (A - 1.0f); weight2 = A * A - 1.0f; break;
            case LOWPASS:   weight2 = 1.0; break;
            case HIGHSHELF: newG = g * sqrtGainA; weight0 = A * A; weight1 = newK * (1.0f - A) * A; weight2 = 1.0f - A * A; break;
            case HIGHPASS:  weight0 = 1.0; weight1 = -newK; weight2 = -1.0; break;
            case NOTCH:     weight0 = 1.0; weight1 = -newK; break;
            case BANDPASS:  weight1 = newK; break;
            case PEAK:      weight0 = 1.0; weight1 = -newK; weight2 = -2.0; break;
            case ALLPASS:   weight0 = 1.0; weight1 = -2.0f * newK; break;
            case TILT:
            {
                // A high shelf with A = V scaled by 1 / V: -gain at DC, +gain on top.
                const float v = std::exp2 (gainDb * 0.16609640f);
                float sqrtV = 0.0f;
                if (v > 0.0f)
                {
                    const float estimate = 1.0f / std::sqrt (v);
                    sqrtV = v * (estimate * (1.5f - 0.5f * v * estimate * estimate));
                }
                newG = g * sqrtV;
                weight0 = v;
                weight1 = newK * (1.0f - v);
                weight2 = (1.0f - v * v) / v;
                break;
            }
            default:
                return;
        }

        k = newK;
        g = newG;
        m0 = weight0;
        m1 = weight1;
        m2 = weight2;
        computeA (g, k);
    }

    void clear()
    {
        for (int ch = 0; ch < N; ++ch)
            ic1eq[ch] = ic2eq[ch] = 0.0;
    }

    /** Writes both rate pairs and redesigns from the stored cutoff, Q and type. */
    void setSampleRate (float rate)
    {
        sampleRate = matchedSampleRate = rate;
        inverseSampleRate = matchedInverseSampleRate = 1.0f / rate;
        update (cutoff, q, type);
    }

    /** Stores the design inputs and runs the design. */
    void design (float newCutoff, float newQ, FLT_TYPE newType)
    {
        cutoff = newCutoff;
        q = newQ;
        type = newType;
        update (newCutoff, newQ, newType);
    }

    double ic1eq[static_cast<std::size_t> (N)] {};
    double ic2eq[static_cast<std::size_t> (N)] {};
    float cutoff = 1000.0f;
    float q = 0.70710677f;
    FLT_TYPE type = LOWPASS;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double m0 = 0.0, m1 = 0.0, m2 = 0.0;
    float gainA = 1.0f;
    float sqrtGainA = 1.0f;
    float gainDb = 0.0f;
    float matchedSampleRate = 44100.0f;
    float matchedInverseSampleRate = 1.0f / 44100.0f;
    float k = 1.41421356f;
    float g = 0.0f;
};
