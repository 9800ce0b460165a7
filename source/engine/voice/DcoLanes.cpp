#include "DcoLanes.h"

#include "../ParamHelper.h"

using namespace lanes;

namespace
{
    inline f4 clamp (f4 x, float lo, float hi) noexcept { return select (x < lo, splat (lo), select (x > hi, splat (hi), x)); }

    inline f4 tanhPade (f4 u) noexcept
    {
        const f4 x = u * u;
        f4 t = u * (135135.0f + x * (17325.0f + x * (378.0f + x)))
               / (135135.0f + x * (62370.0f + x * (3150.0f + 28.0f * x)));
        t = select (t > 1.0f, splat (1.0f), t);
        return select (u >= 4.97f, splat (1.0f), t);
    }

    // The lowest set lane, cleared from the bits.
    inline int takeLane (int& bitsLeft) noexcept
    {
        const int lane = __builtin_ctz ((unsigned) bitsLeft);
        bitsLeft &= bitsLeft - 1;
        return lane;
    }
}

//==============================================================================
void DcoLanes::Osc::load (int lane, const BlepOsc& o) noexcept
{
    v.phase[lane] = o.phase;
    v.pulseLevel[lane] = o.pulseLevel;
    v.increment[lane] = o.increment;
    v.width[lane] = o.width;
    v.wrapped[lane] = o.wrapped ? -1 : 0;
    v.edgeDone[lane] = o.edgeDone ? -1 : 0;
    ring[lane] = *o.ring;
    for (int i = 0; i < 16; ++i)
        naive[lane][i] = o.naiveDelay.slots[i];
    naiveIndex[lane] = o.naiveDelay.index;
}

BlepCore DcoLanes::Osc::core (int lane, float oldPhase, const BlepTables& tables) noexcept
{
    BlepCore c;
    c.tables = &tables;
    c.stepTable = tables.step.data();
    c.rampTable = tables.residual.data();
    c.ring = &ring[lane];
    c.ringIndex = &ring[lane].index;
    c.phase = oldPhase;
    c.pulseLevel = v.pulseLevel[lane];
    c.wrapped = v.wrapped[lane] != 0;
    c.increment = v.increment[lane];
    c.edgeDone = v.edgeDone[lane] != 0;
    c.width = v.width[lane];
    return c;
}

void DcoLanes::Osc::keep (int lane, const BlepCore& c) noexcept
{
    v.phase[lane] = c.phase;
    v.pulseLevel[lane] = c.pulseLevel;
    v.wrapped[lane] = c.wrapped ? -1 : 0;
    v.increment[lane] = c.increment;
    v.edgeDone[lane] = c.edgeDone ? -1 : 0;
    v.width[lane] = c.width;
}

f4 DcoLanes::Osc::finish (f4 naiveValue, int act) noexcept
{
    f4 out {};
    while (act != 0)
    {
        const int l = takeLane (act);
        float* slots = naive[l];
        int& n = naiveIndex[l];
        slots[n] = naiveValue[l];
        if (++n >= 16)
            n = 0;
        BlepMixer& r = ring[l];
        r.slots[r.index] = 0.0f;
        r.index = (r.index + 1) & 31;
        out[l] = slots[n] + r.slots[r.index];
    }
    return out;
}

//==============================================================================
DcoLanes::DcoLanes (ParamHelper& p) : params (&p), tables (p.blepTables.get())
{
    setSampleRate (44100.0f);
}

void DcoLanes::setSampleRate (float newRate)
{
    rate = newRate;
    invRate = 1.0f / newRate;
    for (auto* o : { &osc1, &osc2 })
    {
        for (auto& lane : o->naive)
            for (auto& s : lane)
                s = 0.0f;
        for (auto& i : o->naiveIndex)
            i = 0;
    }
    for (auto& d : ratioDelay)
        d.setSampleRate (newRate);
    Dco::OnePole gain;
    gain.setSampleRate (newRate);
    dcGain = gain.g;
    state.cachedPitch1 = state.cachedPitch2 = splat (-1.0e9f);
    state.noteStarted = splat (-1);
}

void DcoLanes::loadLane (int l, const Dco& d)
{
    state.cachedPitch1[l] = d.cachedPitch1;
    state.cachedPitch2[l] = d.cachedPitch2;
    state.nominalInc1[l] = d.nominalInc1;
    state.nominalInc2[l] = d.nominalInc2;
    state.ratio1[l] = d.ratio1;
    state.ratio2[l] = d.ratio2;
    state.inc1[l] = d.inc1;
    state.inc2[l] = d.inc2;
    state.dc1[l] = d.dcBlock1.state;
    state.dc2[l] = d.dcBlock2.state;
    state.dc3[l] = d.dcBlock3.state;
    state.noiseSeed[l] = d.noiseSeed;
    state.noteStarted[l] = d.noteStarted ? -1 : 0;
    osc1.load (l, d.osc1);
    osc2.load (l, d.osc2);
    ratioDelay[l] = d.ratioDelay;
    rate = d.rate;
    invRate = d.invRate;
    dcGain = d.dcBlock1.g;
}

//==============================================================================
f4 DcoLanes::saw (Osc& o, f4 inc, f4 k, int act, int sync) noexcept
{
    const f4 old = o.v.phase;
    o.v.wrapped = splat (0);
    o.v.increment = inc;
    o.v.phase = old + inc;
    int slow = (bits (o.v.phase >= 1.0f) | sync) & act;
    while (slow != 0)
    {
        const int l = takeLane (slow);
        BlepCore c = o.core (l, old[l], *tables);
        if ((sync >> l) & 1)
            c.advanceSawSynced (inc[l], k[l]);
        else
            c.advanceSaw (inc[l]);
        o.keep (l, c);
    }
    return o.v.phase - 0.5f;
}

f4 DcoLanes::pulse (Osc& o, f4 inc, f4 w, f4 k, int act, int sync) noexcept
{
    const f4 old = o.v.phase;
    o.v.wrapped = splat (0);
    o.v.increment = inc;
    o.v.phase = old + inc;
    const i4 edge = (o.v.phase >= o.v.width) & ~o.v.edgeDone;
    int slow = (bits (edge | (o.v.phase >= 1.0f)) | sync) & act;
    while (slow != 0)
    {
        const int l = takeLane (slow);
        BlepCore c = o.core (l, old[l], *tables);
        if ((sync >> l) & 1)
            c.advancePulseSynced (inc[l], w[l], k[l]);
        else
            c.advancePulse (inc[l], w[l]);
        o.keep (l, c);
    }
    return o.v.pulseLevel * 0.5f;
}

f4 DcoLanes::sawPulse (Osc& o, f4 inc, f4 w, f4 k, int act, int sync) noexcept
{
    const f4 old = o.v.phase;
    o.v.width = w;
    o.v.wrapped = splat (0);
    o.v.increment = inc;
    o.v.phase = old + inc;
    const i4 events = ((old < w) & (w <= o.v.phase)) | ((old < 1.0f) & (1.0f <= o.v.phase));
    int slow = (bits (events) | sync) & act;
    while (slow != 0)
    {
        const int l = takeLane (slow);
        BlepCore c = o.core (l, old[l], *tables);
        if ((sync >> l) & 1)
            c.advanceSawPulseSynced (inc[l], w[l], k[l]);
        else
            c.advanceSawPulse (inc[l], w[l]);
        o.keep (l, c);
    }
    return select (o.v.phase >= o.v.width, splat (1.0f), o.v.phase / o.v.width);
}

f4 DcoLanes::noise() noexcept
{
    state.noiseSeed = lanes::nextSeed (state.noiseSeed);
    const f4 n = toFloat (state.noiseSeed) * 9.3132257e-10f;
    return select (n < -0.6f, splat (-0.6f), select (n > 0.6f, splat (0.6f), n));
}

f4 DcoLanes::ratioDelayed (f4 f, int act) noexcept
{
    f4 out = f;
    while (act != 0)
    {
        const int l = takeLane (act);
        out[l] = ratioDelay[l].process (f[l]);
    }
    return out;
}

//==============================================================================
void DcoLanes::process (f4& out, f4 pitch1, f4 pitch2, f4 mix1, f4 mix2, i4 active) noexcept
{
    const int act = bits (active);
    const bool partial = act != 15;
    Vectors saved;
    OscVectors saved1, saved2;
    if (partial)
    {
        saved = state;
        saved1 = osc1.v;
        saved2 = osc2.v;
    }

    auto& s = state;
    const auto increment = [this] (f4 pitch, f4& ratio)
    {
        ratio = pow2 (pitch * 0.083333336f - 5.75f);
        f4 inc = 440.0f * ratio * invRate;
        inc = select (inc < 0.000001f, splat (0.000001f), inc);
        return select (inc > 0.5f, splat (0.5f), inc);
    };

    const i4 changed1 = pitch1 != s.cachedPitch1;
    if (any (changed1))
    {
        f4 r;
        const f4 inc = increment (pitch1, r);
        s.cachedPitch1 = select (changed1, pitch1, s.cachedPitch1);
        s.nominalInc1 = select (changed1, inc, s.nominalInc1);
        s.ratio1 = select (changed1, r, s.ratio1);
    }
    const i4 changed2 = pitch2 != s.cachedPitch2;
    if (any (changed2))
    {
        f4 r;
        const f4 inc = increment (pitch2, r);
        s.cachedPitch2 = select (changed2, pitch2, s.cachedPitch2);
        s.nominalInc2 = select (changed2, inc, s.nominalInc2);
        s.ratio2 = select (changed2, r, s.ratio2);
    }
    s.inc1 = select (s.noteStarted | osc1.v.wrapped, s.nominalInc1, s.inc1);
    s.inc2 = select (s.noteStarted | osc2.v.wrapped, s.nominalInc2, s.inc2);

    const float driftStep = params->drift * 0.002f * invRate;
    s.inc1 += driftStep;
    s.inc2 += driftStep;

    const int wave1 = params->dco1Waveform;
    const int wave2 = params->dco2Waveform;
    const int crossMod = params->dco2CrossMod;
    const f4 zero {};

    f4 dco1;
    switch (wave1)
    {
        case 0:
            osc1.finish (saw (osc1, s.inc1, zero, act, 0), act);
            dco1 = 0.44f * noise() - 0.5f;
            break;
        case 1: dco1 = osc1.finish (pulse (osc1, s.inc1, 0.5f + 0.00067274197f * s.ratio1, zero, act, 0), act) - 0.5f; break;
        case 2: dco1 = -osc1.finish (sawPulse (osc1, s.inc1, 0.1345484f * s.ratio1, zero, act, 0), act); break;
        default: dco1 = -0.5f - osc1.finish (saw (osc1, s.inc1, zero, act, 0), act); break;
    }

    const int sync = (crossMod == 1 || crossMod == 2) ? bits (osc1.v.wrapped) & act : 0;
    const f4 k = sync != 0 ? select (osc1.v.wrapped, osc1.v.phase / osc1.v.increment, zero) : zero;

    f4 dco2;
    switch (wave2)
    {
        case 0:
            dco2 = 0.5f * noise();
            break;
        case 1:
        {
            const f4 p = osc2.finish (pulse (osc2, s.inc2, 0.5f + 0.00067274197f * s.ratio2, k, act, sync), act);
            const f4 f = 2.0f * s.inc2 * rate;
            const f4 r = clamp (ratioDelayed (f, act) / f, 0.5f, 2.0f);
            dco2 = clamp (r, 0.8f, 1.0f) * 0.75f * p - 0.375f;
            break;
        }
        case 2:
            dco2 = -0.8f * osc2.finish (sawPulse (osc2, s.inc2, 0.1345484f * s.ratio2, k, act, sync), act);
            break;
        default:
        {
            const f4 saw2 = osc2.finish (saw (osc2, s.inc2, k, act, sync), act);
            const f4 f = 2.0f * s.inc2 * rate;
            const f4 r = clamp (ratioDelayed (f, act) / f, 0.5f, 2.0f);
            dco2 = clamp ((0.5f * r + 0.5f) * (-0.5f - saw2), -1.075f, 0.7f);
            break;
        }
    }

    const float g = dcGain;
    const auto dcBlock = [g] (f4 x, f4& z)
    {
        const f4 v = (x - z) * g;
        const f4 low = z + v;
        z = low + v;
        return low;
    };

    const f4 s1 = 1.1f * dco1 - 0.55f * dco1 * (1.1f * dco1);
    f4 y2 = (1.1f * dco2 - 0.605f * dco2 * dco2) * 0.9090909f + 0.5f;
    y2 = y2 - dcBlock (y2, s.dc2);

    if (crossMod == 2 || crossMod == 3)
    {
        f4 c = y2 * (-s1);
        c = select (c > 0.0f, lanes::sqrt (tanhPade (c * c)), c - 0.5f * c * c);
        y2 = c - dcBlock (c, s.dc3);
    }

    f4 y1 = s1 * 0.9090909f - 0.5f;
    y1 = y1 - dcBlock (y1, s.dc1);

    out = y1 * mix1 + y2 * mix2;
    s.noteStarted = splat (0);

    if (partial)
    {
        blend (state, saved, active);
        blend (osc1.v, saved1, active);
        blend (osc2.v, saved2, active);
    }
}
