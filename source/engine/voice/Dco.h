#pragma once

#include "BlepOsc.h"
#include "../FastMath.h"
#include "../KivSimpleDelay.h"

class ParamHelper;

/** One oscillator section: DCO 1 and DCO 2 with sync, cross modulation, DC
    blockers and the mix, one sample per call at twice the host rate.
    Audio thread only. */
class Dco
{
public:
    explicit Dco (ParamHelper& p);

    void setSampleRate (float rate);

    /** One 2x-rate sample of DCO 1 × mix1 + DCO 2 × mix2 into `out`. */
    void process (float& out, float pitch1, float pitch2, float mix1, float mix2) noexcept;

    /** Sets both oscillators' phases (unison start phases). */
    void setPhases (float phase1, float phase2) noexcept
    {
        osc1.phase = phase1;
        osc2.phase = phase2;
    }

    struct OnePole
    {
        float sampleRate = 88200.0f, cutoff = 2.0f, g = 0.0f, state = 0.0f, low = 0.0f;

        void setSampleRate (float rate) noexcept;
        inline float process (float x) noexcept
        {
            const float v = (x - state) * g;
            low = state + v;
            state = low + v;
            return low;
        }
    };

    OnePole dcBlock1, dcBlock2, dcBlock3;
    BlepMixer ring1, ring2;
    ParamHelper* params;
    float rate = 88200.0f, invRate = 1.0f / 88200.0f;
    BlepOsc osc1, osc2;
    int32_t noiseSeed = 12;
    KivSimpleDelay ratioDelay { 2000.0f / 171.0f };
    float cachedPitch1 = -1.0e9f, cachedPitch2 = -1.0e9f;
    float nominalInc1 = 0.0f, nominalInc2 = 0.0f;
    float ratio1 = 1.0f, ratio2 = 1.0f;
    bool noteStarted = true;
    float inc1 = 0.0f, inc2 = 0.0f;

private:
    float increment (float pitch, float& ratio) const noexcept
    {
        ratio = fastpow2 (pitch * 0.083333336f - 5.75f);
        float inc = 440.0f * ratio * invRate;
        inc = inc < 0.000001f ? 0.000001f : inc;
        return inc > 0.5f ? 0.5f : inc;
    }

    float noise() noexcept
    {
        noiseSeed = nextSeed (noiseSeed);
        const float n = static_cast<float> (noiseSeed) * 9.3132257e-10f;
        return n < -0.6f ? -0.6f : (n > 0.6f ? 0.6f : n);
    }
};
