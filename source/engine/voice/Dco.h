#pragma once

#include "engine/voice/BlepOsc.h"
#include "engine/FastMath.h"
#include "engine/voice/KivSimpleDelay.h"

#include <atomic>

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

    /** Whether DCO 2 rests while it cannot be heard (on by default; tests and
        benches turn it off to compare). Returns the setting. */
    static bool useRest (bool wanted) noexcept;
    static bool resting() noexcept { return rest.load (std::memory_order_relaxed); }

    /** DCO 2 free-running, before its DC blocker, averaged over a cycle at its
        settled level: where that blocker's state stands once settled. DCO 2
        comes back from a rest with its blocker there, without a DC step.
        F: float lanes (select found by argument lookup). */
    template <typename F>
    static F settledLevel2 (int wave2, const F& ratio2) noexcept
    {
        F mean, square; // of the waveform before shaping
        switch (wave2)
        {
            case 0: // half the clamped noise: uniform over [-2, 2), clamped to +-0.6
                mean = F (0.0f);
                square = F (0.072f);
                break;
            case 1:
            {
                // -0.75 while low (the width), 0 after
                F w = 0.5f + 0.00067274197f * ratio2;
                w = select (w > 1.0f, F (1.0f), w);
                mean = -0.75f * w;
                square = 0.5625f * w;
                break;
            }
            case 2:
            {
                // -0.8 times a ramp over the width, then 1
                const F w = 0.1345484f * ratio2;
                const auto inside = w < 1.0f;
                const F ramp = select (inside, 1.0f - 0.5f * w, F (0.5f) / w);
                const F ramp2 = select (inside, w * 0.33333334f + (1.0f - w), F (0.33333334f) / (w * w));
                mean = -0.8f * ramp;
                square = 0.64f * ramp2;
                break;
            }
            default: // minus the phase
                mean = F (-0.5f);
                square = F (0.33333334f);
                break;
        }
        return (1.1f * mean - 0.605f * square) * 0.9090909f + 0.5f;
    }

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
    bool rested2 = false; // DCO 2 rested (only its phase moved) since it last sounded

private:
    static std::atomic<bool> rest;

    void wake2 (int wave2) noexcept;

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
