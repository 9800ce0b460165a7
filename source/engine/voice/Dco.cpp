/*
 * Renders one oscillator section a sample at a time: DCO 1 and DCO 2, each a BlepOsc on the shared
 * tables with its own correction ring, shaped by a quadratic, DC-blocked by taking away a one-pole
 * low-pass, and mixed. process recomputes an increment only when its pitch changes and applies it
 * only at a note start or that oscillator's wrap. DCO 1 can hard-sync DCO 2, and their shaped
 * outputs can be multiplied. While DCO 2 can't be heard only its phase runs, and wake2 restores
 * its delay, ratio history and blocker before it sounds again.
 */
#include "engine/voice/Dco.h"

#include "engine/ParamHelper.h"
#include "engine/voice/LoneLanePack.h"

#include <cmath>
#include <cstdlib>

namespace
{
    inline float clampf (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    // tanh for u >= 0 by the same Padé form as the filter's saturation (no libm call per sample).
    inline float tanhPade (float u) noexcept
    {
        // From 4.97 up the result is 1 outright, and the cap below stops the rational form from
        // overshooting 1.
        if (u >= 4.97f)
            return 1.0f;
        const float x = u * u;
        const float t = u * (135135.0f + x * (17325.0f + x * (378.0f + x)))
                          / (135135.0f + x * (62370.0f + x * (3150.0f + 28.0f * x)));
        return t > 1.0f ? 1.0f : t;
    }
}

std::atomic<bool> Dco::rest { true };

bool Dco::useRest (bool wanted) noexcept
{
    rest.store (wanted, std::memory_order_relaxed);
    return wanted;
}

void Dco::OnePole::setSampleRate (float r) noexcept
{
    sampleRate = r;
    // Trapezoidal one-pole gain: at 88200 Hz and a 2 Hz cutoff, t and g are both about 7.1e-5, so
    // the low-pass follows only DC, which callers take away.
    const float t = std::tan (3.14159265f * cutoff / r);
    g = t / (1.0f + t);
}

Dco::Dco (ParamHelper& p) : params (&p)
{
    for (auto* d : { &dcBlock1, &dcBlock2, &dcBlock3 })
        d->setSampleRate (44100.0f);
    osc1.init (*p.blepTables, ring1);
    osc2.init (*p.blepTables, ring2);
    const int r = std::rand();
    noiseSeed = r == 0 ? 12 : r;
    setSampleRate (44100.0f);
}

void Dco::setSampleRate (float newRate)
{
    rate = newRate;
    invRate = 1.0f / newRate;
    osc1.setSampleRate (newRate);
    osc2.setSampleRate (newRate);
    osc1.init (*params->blepTables, ring1);
    osc2.init (*params->blepTables, ring2);
    ratioDelay.setSampleRate (newRate);
    for (auto* d : { &dcBlock1, &dcBlock2, &dcBlock3 })
        d->setSampleRate (newRate);
    // The next process then recomputes both increments at the new rate, and noteStarted applies
    // them at once rather than at the next wrap.
    cachedPitch1 = cachedPitch2 = -1.0e9f;
    noteStarted = true;
}

/* DCO 2 back from a rest, in which only its phase ran: the corrections
   pending are dropped, and the delayed naive signal, the frequency history and
   the DC blocker hold what they would after a while at this phase and pitch. */
void Dco::wake2 (int wave2) noexcept
{
    rested2 = false;
    for (auto& x : ring2.slots)
        x = 0.0f;
    // The naive value each waveform gives at this phase; filling the whole delay with it keeps the
    // delayed output steady until new samples pass through.
    float naive = osc2.phase - 0.5f;
    if (wave2 == 1)
    {
        osc2.width = 0.5f + 0.00067274197f * ratio2;
        osc2.edgeDone = osc2.phase >= osc2.width;
        osc2.pulseLevel = osc2.edgeDone ? 1.0f : -1.0f;
        naive = osc2.pulseLevel * 0.5f;
    }
    else if (wave2 == 2)
    {
        osc2.width = 0.1345484f * ratio2;
        naive = osc2.phase >= osc2.width ? 1.0f : osc2.phase / osc2.width;
    }
    for (auto& x : osc2.naiveDelay.slots)
        x = naive;
    osc2.wrapped = false;
    // With the current frequency term in the history, the delayed-over-current ratio in process
    // starts at exactly 1.
    ratioDelay.fill (2.0f * nominalInc2 * rate);
    dcBlock2.state = settledLevel2 (wave2, lanes::Fs (ratio2)).v;
}

void Dco::process (float& out, float pitch1, float pitch2, float mix1, float mix2) noexcept
{
    if (pitch1 != cachedPitch1)
    {
        cachedPitch1 = pitch1;
        // increment also writes ratio1 or ratio2, which set the widths and the settled level.
        nominalInc1 = increment (pitch1, ratio1);
    }
    if (pitch2 != cachedPitch2)
    {
        cachedPitch2 = pitch2;
        nominalInc2 = increment (pitch2, ratio2);
    }
    const int wave1 = params->dco1Waveform;
    const int wave2 = params->dco2Waveform;
    const int crossMod = params->dco2CrossMod;

    // DCO 2 unheard (no mix, none to come from the mixer envelope, nothing
    // that syncs or modulates it): it rests, only its phase running on.
    const bool rest2 = mix2 == 0.0f && crossMod == 0 && params->mixerEnv == 0.0f && resting();
    if (rested2 && ! rest2)
        wake2 (wave2);

    // Between wraps drift keeps adding to the increment: drift 1 at 88200 Hz adds about 2.3e-8 per
    // sample.
    if (noteStarted || osc1.wrapped)
        inc1 = nominalInc1;
    // While resting, inc2 is reset each sample and gets no drift, so it stays within increment's
    // 0.5 cap and one subtraction below always wraps the phase.
    if (noteStarted || osc2.wrapped || rest2)
        inc2 = nominalInc2;

    const float driftStep = params->drift * 0.002f * invRate;
    inc1 += driftStep;
    if (! rest2)
        inc2 += driftStep;

    float dco1;
    switch (wave1)
    {
        case 0:
            // The oscillator still advances, so its phase and wraps keep driving sync while noise
            // is what is heard.
            osc1.getSaw (inc1);
            dco1 = 0.44f * noise() - 0.5f;
            break;
        case 1: dco1 = osc1.getPulse (inc1, 0.5f + 0.00067274197f * ratio1) - 0.5f; break;
        case 2: dco1 = -osc1.getSawPulse (inc1, 0.1345484f * ratio1); break;
        default: dco1 = -0.5f - osc1.getSaw (inc1); break;
    }

    if (rest2)
    {
        if (wave2 == 0)
            noise(); // the seed is DCO 1's noise too
        else
        {
            // Only the phase runs, so the voices' oscillators keep apart.
            osc2.phase += inc2;
            if (osc2.phase >= 1.0f)
                osc2.phase -= 1.0f;
        }
        rested2 = true;
        const float s1 = 1.1f * dco1 - 0.55f * dco1 * (1.1f * dco1);
        float y1 = s1 * 0.9090909f - 0.5f;
        y1 = y1 - dcBlock1.process (y1);
        out = y1 * mix1;
        noteStarted = false;
        return;
    }

    // Sync follows only a wrap of DCO 1 in this sample; k is how far past it, in samples: phase
    // 0.004 at increment 0.01 gives k = 0.4.
    const bool sync = (crossMod == 1 || crossMod == 2) && osc1.wrapped;
    const float k = sync ? osc1.phase / osc1.increment : 0.0f;

    float dco2;
    switch (wave2)
    {
        case 0:
            dco2 = 0.5f * noise();
            break;
        case 1:
        {
            const float w = 0.5f + 0.00067274197f * ratio2;
            const float p = sync ? osc2.getPulseSynced (inc2, w, k) : osc2.getPulse (inc2, w);
            const float f = 2.0f * inc2 * rate;
            // After a rise in pitch the delayed term is below the current one and r falls below 1;
            // the next clamp keeps the level between 0.8 and 1 times 0.75.
            const float r = clampf (ratioDelay.process (f) / f, 0.5f, 2.0f);
            dco2 = clampf (r, 0.8f, 1.0f) * 0.75f * p - 0.375f;
            break;
        }
        case 2:
        {
            const float w = 0.1345484f * ratio2;
            dco2 = -0.8f * (sync ? osc2.getSawPulseSynced (inc2, w, k) : osc2.getSawPulse (inc2, w));
            break;
        }
        default:
        {
            const float s = sync ? osc2.getSawSynced (inc2, k) : osc2.getSaw (inc2);
            const float f = 2.0f * inc2 * rate;
            const float r = clampf (ratioDelay.process (f) / f, 0.5f, 2.0f);
            // The level scales by 0.5 r + 0.5, from 0.75 to 1.5 over r's range.
            dco2 = clampf ((0.5f * r + 0.5f) * (-0.5f - s), -1.075f, 0.7f);
            break;
        }
    }

    const float s1 = 1.1f * dco1 - 0.55f * dco1 * (1.1f * dco1);
    float y2 = (1.1f * dco2 - 0.605f * dco2 * dco2) * 0.9090909f + 0.5f;
    y2 = y2 - dcBlock2.process (y2);

    if (crossMod == 2 || crossMod == 3)
    {
        float c = y2 * (-s1);
        // Positive products go through sqrt(tanh(c²)), near c when small and never above 1 (0.5
        // gives about 0.495); negative ones become c - 0.5 c².
        c = c > 0.0f ? std::sqrt (tanhPade (c * c)) : c - 0.5f * c * c;
        y2 = c - dcBlock3.process (c);
    }

    float y1 = s1 * 0.9090909f - 0.5f;
    y1 = y1 - dcBlock1.process (y1);

    out = y1 * mix1 + y2 * mix2;
    noteStarted = false;
}
