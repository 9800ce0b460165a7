#include "DcoLanes.h"

#include "../ParamHelper.h"

using namespace lanes;

namespace
{
    inline Fv clamp (Fv x, float lo, float hi) noexcept { return select (x < lo, Fv (lo), select (x > hi, Fv (hi), x)); }

    inline Fv tanhPade (Fv u) noexcept
    {
        const Fv x = u * u;
        Fv t = u * (135135.0f + x * (17325.0f + x * (378.0f + x)))
               / (135135.0f + x * (62370.0f + x * (3150.0f + 28.0f * x)));
        t = select (t > 1.0f, Fv (1.0f), t);
        return select (u >= 4.97f, Fv (1.0f), t);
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
    v.phase.set (lane, o.phase);
    v.pulseLevel.set (lane, o.pulseLevel);
    v.increment.set (lane, o.increment);
    v.width.set (lane, o.width);
    v.wrapped.set (lane, o.wrapped);
    v.edgeDone.set (lane, o.edgeDone);
    ring.loadLane (lane, o.ringSlots, *o.ringIndex);
    naive.loadLane (lane, o.naiveDelay.slots, o.naiveDelay.index);
}

BlepCore DcoLanes::Osc::core (int lane, float oldPhase, const BlepTables& tables, int& ringIndex) noexcept
{
    BlepCore c;
    c.tables = &tables;
    c.stepTable = tables.step.data();
    c.rampTable = tables.residual.data();
    c.ringSlots = ring.slots (lane);
    c.ringStride = LaneRing::voices;
    ringIndex = ring.indexOf (lane);
    c.ringIndex = &ringIndex;
    c.phase = oldPhase;
    c.pulseLevel = v.pulseLevel.get (lane);
    c.wrapped = v.wrapped.lane (lane);
    c.increment = v.increment.get (lane);
    c.edgeDone = v.edgeDone.lane (lane);
    c.width = v.width.get (lane);
    return c;
}

void DcoLanes::Osc::keep (int lane, const BlepCore& c) noexcept
{
    v.phase.set (lane, c.phase);
    v.pulseLevel.set (lane, c.pulseLevel);
    v.wrapped.set (lane, c.wrapped);
    v.increment.set (lane, c.increment);
    v.edgeDone.set (lane, c.edgeDone);
    v.width.set (lane, c.width);
}

Fv DcoLanes::Osc::finish (Fv naiveValue, int act) noexcept
{
    const Fv delayed = naive.push (naiveValue, act);
    return delayed + ring.push (0.0f, act);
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
    osc1.naive.clear();
    osc2.naive.clear();
    KivSimpleDelay lengthOf { ratioDelayMs };
    lengthOf.setSampleRate (newRate);
    ratioDelay.setLength (lengthOf.getLength());
    Dco::OnePole gain;
    gain.setSampleRate (newRate);
    dcGain = gain.g;
    state.cachedPitch1 = state.cachedPitch2 = Fv (-1.0e9f);
    state.noteStarted = Mv (-1);
}

void DcoLanes::loadLane (int l, const Dco& d)
{
    state.cachedPitch1.set (l, d.cachedPitch1);
    state.cachedPitch2.set (l, d.cachedPitch2);
    state.nominalInc1.set (l, d.nominalInc1);
    state.nominalInc2.set (l, d.nominalInc2);
    state.ratio1.set (l, d.ratio1);
    state.ratio2.set (l, d.ratio2);
    state.inc1.set (l, d.inc1);
    state.inc2.set (l, d.inc2);
    state.dc1.set (l, d.dcBlock1.state);
    state.dc2.set (l, d.dcBlock2.state);
    state.dc3.set (l, d.dcBlock3.state);
    state.noiseSeed.v[l >> 2][l & 3] = d.noiseSeed;
    state.noteStarted.set (l, d.noteStarted);
    osc1.load (l, d.osc1);
    osc2.load (l, d.osc2);
    if (d.ratioDelay.getLength() == ratioDelay.getLength() && ratioDelay.getLength() > 0)
        ratioDelay.loadLane (l, d.ratioDelay.getData(), d.ratioDelay.getIndex());
    rate = d.rate;
    invRate = d.invRate;
    dcGain = d.dcBlock1.g;
}

//==============================================================================
Fv DcoLanes::saw (Osc& o, Fv inc, Fv k, int act, int sync) noexcept
{
    const Fv old = o.v.phase;
    put (o.v.wrapped, Mv (0));
    put (o.v.increment, inc);
    put (o.v.phase, old + inc);
    int slow = ((o.v.phase >= 1.0f).bits() | sync) & act;
    while (slow != 0)
    {
        const int l = takeLane (slow);
        int ringIndex;
        BlepCore c = o.core (l, old.get (l), *tables, ringIndex);
        if ((sync >> l) & 1)
            c.advanceSawSynced (inc.get (l), k.get (l));
        else
            c.advanceSaw (inc.get (l));
        o.keep (l, c);
    }
    return o.v.phase - 0.5f;
}

Fv DcoLanes::pulse (Osc& o, Fv inc, Fv w, Fv k, int act, int sync) noexcept
{
    const Fv old = o.v.phase;
    put (o.v.wrapped, Mv (0));
    put (o.v.increment, inc);
    put (o.v.phase, old + inc);
    const Mv edge = (o.v.phase >= o.v.width) & ~o.v.edgeDone;
    int slow = ((edge | (o.v.phase >= 1.0f)).bits() | sync) & act;
    while (slow != 0)
    {
        const int l = takeLane (slow);
        int ringIndex;
        BlepCore c = o.core (l, old.get (l), *tables, ringIndex);
        if ((sync >> l) & 1)
            c.advancePulseSynced (inc.get (l), w.get (l), k.get (l));
        else
            c.advancePulse (inc.get (l), w.get (l));
        o.keep (l, c);
    }
    return o.v.pulseLevel * 0.5f;
}

Fv DcoLanes::sawPulse (Osc& o, Fv inc, Fv w, Fv k, int act, int sync) noexcept
{
    const Fv old = o.v.phase;
    put (o.v.width, w);
    put (o.v.wrapped, Mv (0));
    put (o.v.increment, inc);
    put (o.v.phase, old + inc);
    const Mv events = ((old < w) & (w <= o.v.phase)) | ((old < 1.0f) & (1.0f <= o.v.phase));
    int slow = (events.bits() | sync) & act;
    while (slow != 0)
    {
        const int l = takeLane (slow);
        int ringIndex;
        BlepCore c = o.core (l, old.get (l), *tables, ringIndex);
        if ((sync >> l) & 1)
            c.advanceSawPulseSynced (inc.get (l), w.get (l), k.get (l));
        else
            c.advanceSawPulse (inc.get (l), w.get (l));
        o.keep (l, c);
    }
    return select (o.v.phase >= o.v.width, Fv (1.0f), o.v.phase / o.v.width);
}

Fv DcoLanes::noise() noexcept
{
    const Mv next = lanes::nextSeed (state.noiseSeed);
    put (state.noiseSeed, next);
    const Fv n = toFloat (next) * 9.3132257e-10f;
    return select (n < -0.6f, Fv (-0.6f), select (n > 0.6f, Fv (0.6f), n));
}

void DcoLanes::startNote (int lane) noexcept
{
    state.noteStarted.set (lane, true);
    for (auto* o : { &osc1, &osc2 })
    {
        o->naive.level (lane);
        o->ring.level (lane);
    }
    ratioDelay.level (lane);
}

//==============================================================================
void DcoLanes::process (Fv& out, Fv pitch1, Fv pitch2, Fv mix1, Fv mix2, Mv active) noexcept
{
    const int act = active.bits();
    live = active;
    partial = act != allVoices;

    auto& s = state;
    const auto increment = [this] (Fv pitch, Fv& ratio)
    {
        ratio = pow2 (pitch * 0.083333336f - 5.75f);
        Fv inc = 440.0f * ratio * invRate;
        inc = select (inc < 0.000001f, Fv (0.000001f), inc);
        return select (inc > 0.5f, Fv (0.5f), inc);
    };

    const Mv changed1 = partial ? (pitch1 != s.cachedPitch1) & live : pitch1 != s.cachedPitch1;
    if (changed1.any())
    {
        Fv r;
        const Fv inc = increment (pitch1, r);
        s.cachedPitch1 = select (changed1, pitch1, s.cachedPitch1);
        s.nominalInc1 = select (changed1, inc, s.nominalInc1);
        s.ratio1 = select (changed1, r, s.ratio1);
    }
    const Mv changed2 = partial ? (pitch2 != s.cachedPitch2) & live : pitch2 != s.cachedPitch2;
    if (changed2.any())
    {
        Fv r;
        const Fv inc = increment (pitch2, r);
        s.cachedPitch2 = select (changed2, pitch2, s.cachedPitch2);
        s.nominalInc2 = select (changed2, inc, s.nominalInc2);
        s.ratio2 = select (changed2, r, s.ratio2);
    }
    const float driftStep = params->drift * 0.002f * invRate;
    put (s.inc1, select (s.noteStarted | osc1.v.wrapped, s.nominalInc1, s.inc1) + driftStep);
    put (s.inc2, select (s.noteStarted | osc2.v.wrapped, s.nominalInc2, s.inc2) + driftStep);

    const int wave1 = params->dco1Waveform;
    const int wave2 = params->dco2Waveform;
    const int crossMod = params->dco2CrossMod;
    const Fv zero {};

    Fv dco1;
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

    const int sync = (crossMod == 1 || crossMod == 2) ? osc1.v.wrapped.bits() & act : 0;
    const Fv k = sync != 0 ? select (osc1.v.wrapped, osc1.v.phase / osc1.v.increment, zero) : zero;

    Fv dco2;
    switch (wave2)
    {
        case 0:
            dco2 = 0.5f * noise();
            break;
        case 1:
        {
            const Fv p = osc2.finish (pulse (osc2, s.inc2, 0.5f + 0.00067274197f * s.ratio2, k, act, sync), act);
            const Fv f = 2.0f * s.inc2 * rate;
            const Fv r = clamp (ratioDelay.push (f, act) / f, 0.5f, 2.0f);
            dco2 = clamp (r, 0.8f, 1.0f) * 0.75f * p - 0.375f;
            break;
        }
        case 2:
            dco2 = -0.8f * osc2.finish (sawPulse (osc2, s.inc2, 0.1345484f * s.ratio2, k, act, sync), act);
            break;
        default:
        {
            const Fv saw2 = osc2.finish (saw (osc2, s.inc2, k, act, sync), act);
            const Fv f = 2.0f * s.inc2 * rate;
            const Fv r = clamp (ratioDelay.push (f, act) / f, 0.5f, 2.0f);
            dco2 = clamp ((0.5f * r + 0.5f) * (-0.5f - saw2), -1.075f, 0.7f);
            break;
        }
    }

    const float g = dcGain;
    const auto dcBlock = [this, g] (Fv x, Fv& z)
    {
        const Fv v = (x - z) * g;
        const Fv low = z + v;
        put (z, low + v);
        return low;
    };

    const Fv s1 = 1.1f * dco1 - 0.55f * dco1 * (1.1f * dco1);
    Fv y2 = (1.1f * dco2 - 0.605f * dco2 * dco2) * 0.9090909f + 0.5f;
    y2 = y2 - dcBlock (y2, s.dc2);

    if (crossMod == 2 || crossMod == 3)
    {
        Fv c = y2 * (-s1);
        c = select (c > 0.0f, lanes::sqrt (tanhPade (c * c)), c - 0.5f * c * c);
        y2 = c - dcBlock (c, s.dc3);
    }

    Fv y1 = s1 * 0.9090909f - 0.5f;
    y1 = y1 - dcBlock (y1, s.dc1);

    out = y1 * mix1 + y2 * mix2;
    s.noteStarted = partial ? s.noteStarted & ~live : Mv (0);
}
