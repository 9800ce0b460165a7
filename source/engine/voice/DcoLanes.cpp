#include "engine/voice/DcoLanes.h"

#include "engine/CpuFeatures.h"
#include "engine/voice/GroupLanePack.h"
#include "engine/voice/LoneLanePack.h"
#include "engine/voice/TwinLanePack.h"
#include "engine/voice/WideLanePack.h"
#include "engine/ParamHelper.h"

#include <bit>
#include <type_traits>

using namespace lanes;

namespace
{
    template <typename F>
    inline F clamp (F x, float lo, float hi) noexcept { return lanes::select (x < lo, F (lo), lanes::select (x > hi, F (hi), x)); }

    template <typename F>
    inline F tanhPade (F u) noexcept
    {
        const F x = u * u;
        F t = u * (135135.0f + x * (17325.0f + x * (378.0f + x)))
              / (135135.0f + x * (62370.0f + x * (3150.0f + 28.0f * x)));
        t = lanes::select (t > 1.0f, F (1.0f), t);
        return lanes::select (u >= 4.97f, F (1.0f), t);
    }

    // The lowest set lane, cleared from the bits.
    inline int takeLane (int& bitsLeft) noexcept
    {
        const int lane = std::countr_zero ((unsigned) bitsLeft);
        bitsLeft &= bitsLeft - 1;
        return lane;
    }
}

std::atomic<bool> DcoLanes::avx { processorHasAvx() };

std::atomic<bool> DcoLanes::loneLanes { true };

std::atomic<bool> DcoLanes::twins { true };

bool DcoLanes::useTwins (bool wanted) noexcept
{
    twins.store (wanted, std::memory_order_relaxed);
    return wanted;
}

bool DcoLanes::useLone (bool wanted) noexcept
{
    loneLanes.store (wanted, std::memory_order_relaxed);
    return wanted;
}

bool DcoLanes::useAvx (bool wanted) noexcept
{
    const bool on = wanted && processorHasAvx();
    avx.store (on, std::memory_order_relaxed);
    return on;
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

BlepCore DcoLanes::Osc::core (int lane, float oldPhase, const BlepTables& blepTables, int& ringIndex) noexcept
{
    BlepCore c;
    c.tables = &blepTables;
    c.stepTable = blepTables.step.data();
    c.rampTable = blepTables.residual.data();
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
    rested2 = d.rested2 ? rested2 | 1 << l : rested2 & ~(1 << l);
    osc1.load (l, d.osc1);
    osc2.load (l, d.osc2);
    if (d.ratioDelay.getLength() == ratioDelay.getLength() && ratioDelay.getLength() > 0)
        ratioDelay.loadLane (l, d.ratioDelay.getData(), d.ratioDelay.getIndex());
    rate = d.rate;
    invRate = d.invRate;
    dcGain = d.dcBlock1.g;
}

void DcoLanes::startNote (int lane) noexcept
{
    if (lent[lane].to != nullptr)
        return lent[lane].to->startNote (lent[lane].lane);
    state.noteStarted.set (lane, true);
    for (auto* o : { &osc1, &osc2 })
    {
        o->naive.level (lane);
        o->ring.level (lane);
    }
    ratioDelay.level (lane);
}

void DcoLanes::moveLane (int l, DcoLanes& to, int t) noexcept
{
    const auto fv = [l, t] (const Fv& from, Fv& into) { into.set (t, from.get (l)); };
    const auto mv = [l, t] (const Mv& from, Mv& into) { into.v[t >> 2][t & 3] = from.v[l >> 2][l & 3]; };
    const auto& s = state;
    auto& d = to.state;
    fv (s.cachedPitch1, d.cachedPitch1);
    fv (s.cachedPitch2, d.cachedPitch2);
    fv (s.nominalInc1, d.nominalInc1);
    fv (s.nominalInc2, d.nominalInc2);
    fv (s.ratio1, d.ratio1);
    fv (s.ratio2, d.ratio2);
    fv (s.inc1, d.inc1);
    fv (s.inc2, d.inc2);
    fv (s.dc1, d.dc1);
    fv (s.dc2, d.dc2);
    fv (s.dc3, d.dc3);
    mv (s.noiseSeed, d.noiseSeed);
    mv (s.noteStarted, d.noteStarted);
    to.rested2 = (rested2 >> l & 1) != 0 ? to.rested2 | 1 << t : to.rested2 & ~(1 << t);
    for (int o = 0; o < 2; ++o)
    {
        const Osc& a = o == 0 ? osc1 : osc2;
        Osc& b = o == 0 ? to.osc1 : to.osc2;
        fv (a.v.phase, b.v.phase);
        fv (a.v.pulseLevel, b.v.pulseLevel);
        fv (a.v.increment, b.v.increment);
        fv (a.v.width, b.v.width);
        mv (a.v.wrapped, b.v.wrapped);
        mv (a.v.edgeDone, b.v.edgeDone);
        b.naive.copyLane (a.naive, l, t);
        b.ring.copyLane (a.ring, l, t);
    }
    to.ratioDelay.copyLane (ratioDelay, l, t);
}

// As Dco::wake2, lane by lane.
__attribute__ ((noinline)) void DcoLanes::wake2 (int laneBits, int wave2) noexcept
{
    auto& o = osc2.v;
    while (laneBits != 0)
    {
        const int l = takeLane (laneBits);
        rested2 &= ~(1 << l);
        osc2.ring.fillLane (l, 0.0f);
        const float phase = o.phase.get (l), ratio2 = state.ratio2.get (l);
        float naive = phase - 0.5f;
        if (wave2 == 1)
        {
            const float w = 0.5f + 0.00067274197f * ratio2;
            o.width.set (l, w);
            o.edgeDone.set (l, phase >= w);
            o.pulseLevel.set (l, phase >= w ? 1.0f : -1.0f);
            naive = o.pulseLevel.get (l) * 0.5f;
        }
        else if (wave2 == 2)
        {
            const float w = 0.1345484f * ratio2;
            o.width.set (l, w);
            naive = phase >= w ? 1.0f : phase / w;
        }
        osc2.naive.fillLane (l, naive);
        o.wrapped.set (l, false);
        state.dc2.set (l, Dco::settledLevel2 (wave2, lanes::Fs (ratio2)).v);
        ratioDelay.fillLane (l, 2.0f * state.nominalInc2.get (l) * rate);
    }
}

inline void DcoLanes::wakeRested (int act) noexcept
{
    if ((rested2 & act) != 0)
        wake2 (rested2 & act, params->dco2Waveform);
}

__attribute__ ((noinline)) void DcoLanes::events (Osc& o, Wave wave, int laneBits, int sync, const float* old,
                                                  const float* inc, const float* w, const float* k) noexcept
{
    while (laneBits != 0)
    {
        const int l = takeLane (laneBits);
        int ringIndex;
        BlepCore c = o.core (l, old[l], *tables, ringIndex);
        const bool synced = ((sync >> l) & 1) != 0;
        switch (wave)
        {
            case Wave::saw:
                if (synced)
                    c.advanceSawSynced (inc[l], k[l]);
                else
                    c.advanceSaw (inc[l]);
                break;
            case Wave::pulse:
                if (synced)
                    c.advancePulseSynced (inc[l], w[l], k[l]);
                else
                    c.advancePulse (inc[l], w[l]);
                break;
            case Wave::sawPulse:
                if (synced)
                    c.advanceSawPulseSynced (inc[l], w[l], k[l]);
                else
                    c.advanceSawPulse (inc[l], w[l]);
                break;
        }
        o.keep (l, c);
    }
}

//==============================================================================
/* One body for every lane pack, so that the formulas cannot drift apart. The
   state stays in Fv/Mv form: load() and store() convert at each access. With
   the lone lane's pack (Fs) they touch that lane's float alone; with the twin
   pack (Ft) they touch the same place in this section and in the next one of
   the same array (addressed from one base with constants, as the lone lane's). */
template <typename F>
struct DcoLanes::Kernel
{
    using M = typename F::Mask;
    static constexpr bool lone = std::is_same_v<F, Fs>;
    static constexpr bool twin = std::is_same_v<F, Ft>;
    static constexpr std::size_t rowWidth = twin ? 2 * (std::size_t) voices : (std::size_t) voices;

    DcoLanes& d;
    const int act;              // this call's active lanes (Ft: the other section's in bits 12-23)
    const int lane;             // the lone lane (Fs only)
    const M live;               // the active lanes as a mask
    const bool partial;         // some lanes sit this call out
    bool ringsTogether = false; // Ft: each delay ring steps with the next section's on the short path all through the call
    bool summed = false;        // Ft: each sample's two outputs go summed into outs[i] (this section's plus the next one's)
    char* const laneBase;       // the section's address plus the lone lane's offset (Fs only)
    float loneOut[2] {};        // Fs: the samples, for the caller to place (in registers once inlined)

    Kernel (DcoLanes& owner, const Mv& active) noexcept
        : d (owner), act (twin ? active.bits() * (1 + (1 << voices)) : active.bits()),
          lane (lone ? std::countr_zero ((unsigned) act) : 0), live (liveMask (active)), partial (! lone && act != allOf()),
          laneBase (reinterpret_cast<char*> (&owner) + sizeof (float) * (size_t) lane)
    {
    }

    // Every lane of the call in use (the AVX packs): the checks for lanes sitting out fold away.
    Kernel (DcoLanes& owner, std::true_type) noexcept
        : d (owner), act (allOf()), lane (0), live (M (-1)), partial (false), laneBase (reinterpret_cast<char*> (&owner))
    {
        static_assert (std::is_same_v<F, Fw> || twin);
    }

    // The lone lane given by its number (Fs only).
    Kernel (DcoLanes& owner, int loneLane) noexcept
        : d (owner), act (1 << loneLane), lane (loneLane), live (M (-1)), partial (false),
          laneBase (reinterpret_cast<char*> (&owner) + sizeof (float) * (size_t) loneLane)
    {
        static_assert (lone);
    }

    static M liveMask (const Mv& active) noexcept
    {
        if constexpr (lone)
            return M (-1);
        else if constexpr (twin)
            return M (Mw::join (active), Mw::join (active));
        else
            return M::join (active);
    }

    // The same member of the next section (Ft only).
    template <typename T>
    static T& other (T& x) noexcept
    {
        return *reinterpret_cast<T*> (reinterpret_cast<char*> (&x) + sizeof (DcoLanes));
    }

    template <typename T>
    static const T& other (const T& x) noexcept
    {
        return *reinterpret_cast<const T*> (reinterpret_cast<const char*> (&x) + sizeof (DcoLanes));
    }

    static int allOf() noexcept
    {
        if constexpr (lone)
            return 0;
        else
            return M::allLanes;
    }

    // Arguments come in through F::join and M::join (stored in 16-byte pieces just before).
    F arg (const Fv& x) const noexcept { return arg (x, x); }

    // One argument per section (Ft: x for this one, y for the other; the others take x).
    F arg (const Fv& x, [[maybe_unused]] const Fv& y) const noexcept
    {
        if constexpr (lone)
            return F (reinterpret_cast<const float*> (&x)[lane]);
        else if constexpr (twin)
            return F::join2 (x, y);
        else
            return F::join (x);
    }

    // Sample i of `count` into *outs[i] (Ft: the other section's into *outs[count + i]).
    void storeOut (Fv* const* outs, int i, [[maybe_unused]] int count, const F& value) noexcept
    {
        if constexpr (lone)
            loneOut[i] = value.v;
        else if constexpr (twin)
        {
            if (summed)
                (value.first() + value.second()).storeInto (*outs[i]);
            else
                value.store2 (outs[i], outs[count + i]);
        }
        else
            value.storeInto (*outs[i]);
    }

    /* The lone lane's place in one of this section's vectors, addressed from one
       base (the section shifted by the lane) and a constant: the compiler keeps
       no address per vector in registers or on the stack. */
    template <typename T>
    T& inSection (const void* member) const noexcept
    {
        return *reinterpret_cast<T*> (laneBase + (reinterpret_cast<const char*> (member) - reinterpret_cast<const char*> (&d)));
    }

    // The section's state (lone: the lane's place in it).
    F load (const Fv& x) const noexcept
    {
        if constexpr (lone)
            return F (inSection<float> (&x));
        else if constexpr (twin)
            return F::load2 (&x, &other (x));
        else
            return F (x);
    }

    M load (const Mv& x) const noexcept
    {
        if constexpr (lone)
            return M (inSection<int32_t> (&x));
        else if constexpr (twin)
            return M::load2 (x, other (x));
        else
            return M (x);
    }

    void store (Fv& x, const F& value) const noexcept
    {
        if constexpr (lone)
            inSection<float> (&x) = value.v;
        else if constexpr (twin)
            value.store2 (&x, &other (x));
        else
            value.storeInto (x);
    }

    void store (Mv& x, const M& value) const noexcept
    {
        if constexpr (lone)
            inSection<int32_t> (&x) = value.v;
        else if constexpr (twin)
            value.store2 (x, other (x));
        else
            value.storeInto (x);
    }

    // A value into lane l's place of twelve floats in a row (Ft: the other section's twelve follow).
    void storeRow (float* row, const F& value) const noexcept
    {
        if constexpr (lone)
            row[lane] = value.v;
        else
            value.store (row);
    }

    /** The lanes of this call's voices in m or in `sync`: (bitsOf (m) | sync) & act.
        Ft takes its bits (a dozen instructions) only where there are some (the
        usual case has none); for the others they cost as much as that check. */
    int slowLanes (const M& m, int sync) const noexcept
    {
        if constexpr (twin)
            if (sync == 0 && ! (partial ? (m & live).any() : m.any()))
                return 0;
        return (bitsOf (m) | sync) & act;
    }

    int bitsOf (const M& m) const noexcept
    {
        if constexpr (lone)
            return m.v != 0 ? act : 0;
        else
            return m.bits();
    }

    // fixedLength: the ring's length where it is a known power of two (the lone lane's steps use it).
    template <int fixedLength = 0>
    F push (LaneRing& ring, const F& x) const noexcept
    {
        if constexpr (lone)
            return F (ring.pushOne<fixedLength> (x.v, lane));
        else if constexpr (twin)
        {
            LaneRing& second = other (ring);
            const int each = act & allVoices;
            if (ringsTogether)
            {
                float* rows[2];
                const float* nextRows[2];
                LaneRing::stepTogether (ring, second, rows, nextRows);
                x.store2 (rows[0], rows[1]);
                return F::load2 (nextRows[0], nextRows[1]);
            }
            return F (ring.push (x.first(), each, live.first()), second.push (x.second(), each, live.second()));
        }
        else
            return ring.push (x, act, live);
    }

    /** Stores a new value in the lanes of this call's voices; the others keep theirs. */
    template <typename S, typename T>
    void put (S& x, const T& value) const noexcept
    {
        store (x, partial ? lanes::select (live, value, load (x)) : value);
    }

    void events (Osc& o, Wave wave, int laneBits, int sync, const F& old, const F& inc, const F& w, const F& k) noexcept
    {
        float values[4][rowWidth];
        storeRow (values[0], old);
        storeRow (values[1], inc);
        storeRow (values[2], w);
        storeRow (values[3], k);
        if constexpr (twin)
        {
            if ((laneBits & allVoices) != 0)
                d.events (o, wave, laneBits & allVoices, sync & allVoices, values[0], values[1], values[2], values[3]);
            if ((laneBits >> voices) != 0)
                other (d).events (other (o), wave, laneBits >> voices, sync >> voices, values[0] + voices, values[1] + voices,
                                  values[2] + voices, values[3] + voices);
        }
        else
            d.events (o, wave, laneBits, sync, values[0], values[1], values[2], values[3]);
    }

    // Each runs the events of the lanes that have one (and of the synced lanes) on the scalar code.
    F saw (Osc& o, F inc, F k, int sync) noexcept
    {
        const F old = load (o.v.phase);
        put (o.v.wrapped, M());
        put (o.v.increment, inc);
        put (o.v.phase, old + inc);
        const int slow = slowLanes (load (o.v.phase) >= 1.0f, sync);
        if (slow != 0)
            events (o, Wave::saw, slow, sync, old, inc, F(), k);
        return load (o.v.phase) - 0.5f;
    }

    F pulse (Osc& o, F inc, F w, F k, int sync) noexcept
    {
        const F old = load (o.v.phase);
        put (o.v.wrapped, M());
        put (o.v.increment, inc);
        put (o.v.phase, old + inc);
        const F phase = load (o.v.phase);
        const M edge = (phase >= load (o.v.width)) & ~load (o.v.edgeDone);
        const int slow = slowLanes (edge | (phase >= 1.0f), sync);
        if (slow != 0)
            events (o, Wave::pulse, slow, sync, old, inc, w, k);
        return load (o.v.pulseLevel) * 0.5f;
    }

    F sawPulse (Osc& o, F inc, F w, F k, int sync) noexcept
    {
        const F old = load (o.v.phase);
        put (o.v.width, w);
        put (o.v.wrapped, M());
        put (o.v.increment, inc);
        put (o.v.phase, old + inc);
        const F phase = load (o.v.phase);
        const M crossed = ((old < w) & (w <= phase)) | ((old < 1.0f) & (1.0f <= phase));
        const int slow = slowLanes (crossed, sync);
        if (slow != 0)
            events (o, Wave::sawPulse, slow, sync, old, inc, w, k);
        const F pulseWidth = load (o.v.width);
        const F now = load (o.v.phase);
        return lanes::select (now >= pulseWidth, F (1.0f), now / pulseWidth);
    }

    F noise() noexcept
    {
        const M next = lanes::nextSeed (load (d.state.noiseSeed));
        put (d.state.noiseSeed, next);
        const F n = lanes::toFloat (next) * 9.3132257e-10f;
        return lanes::select (n < -0.6f, F (-0.6f), lanes::select (n > 0.6f, F (0.6f), n));
    }

    /** The delayed naive value plus the pending corrections, lane by lane. */
    F finish (Osc& o, F naiveValue) noexcept
    {
        const F delayed = push<Osc::naiveLength> (o.naive, naiveValue);
        return delayed + push<Osc::ringLength> (o.ring, F (0.0f));
    }

    F increment (F pitch, F& ratio) const noexcept
    {
        ratio = lanes::pow2 (pitch * 0.083333336f - 5.75f);
        F inc = 440.0f * ratio * d.invRate;
        inc = lanes::select (inc < 0.000001f, F (0.000001f), inc);
        return lanes::select (inc > 0.5f, F (0.5f), inc);
    }

    // A new pitch: the nominal increment and ratio of the lanes whose pitch changed.
    void repitch (F pitch, Fv& cachedPitch, Fv& nominalInc, Fv& ratio) const noexcept
    {
        const M changed = partial ? (pitch != load (cachedPitch)) & live : pitch != load (cachedPitch);
        if (changed.any())
        {
            F r;
            const F inc = increment (pitch, r);
            store (cachedPitch, lanes::select (changed, pitch, load (cachedPitch)));
            store (nominalInc, lanes::select (changed, inc, load (nominalInc)));
            store (ratio, lanes::select (changed, r, load (ratio)));
        }
    }

    F dcBlock (F x, Fv& z) noexcept
    {
        const F v = (x - load (z)) * d.dcGain;
        const F low = load (z) + v;
        put (z, low + v);
        return low;
    }

    /* `count` samples with the same inputs (one host sample is two of ours):
       the pitches are cached after the first, and the settings cannot change
       in between, so they are read once. */
    template <bool rest2 = false>
    void process (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, const Fv& mix1, const Fv& mix2) noexcept
    {
        process<rest2> (outs, count, pitch1, pitch2, pitch1, pitch2, mix1, mix2);
    }

    // Ft: the other section's pitches in otherPitch1 and otherPitch2 (the others ignore them).
    template <bool rest2 = false>
    void process (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, const Fv& otherPitch1, const Fv& otherPitch2,
                  const Fv& mix1, const Fv& mix2) noexcept
    {
        pass<rest2> (outs, count, arg (pitch1, otherPitch1), arg (pitch2, otherPitch2), mix1, mix2);
    }

    // Ft: both sections at the same pitches, shifted by `shift` here and by `nextShift` in the next section (the
    // same sums as adding each shift to the pitches first), and each sample's two outputs summed.
    void processSummed (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, float shift, float nextShift,
                        const Fv& mix1, const Fv& mix2) noexcept
    {
        summed = true;
        const F shifts (shift, nextShift);
        pass<false> (outs, count, arg (pitch1) + shifts, arg (pitch2) + shifts, mix1, mix2);
    }

    struct Settings
    {
        float driftStep;
        int wave1, wave2, crossMod;
    };

    // rest2: DCO 2 rests (only its phase runs); DcoLanes::dispatch chose it.
    template <bool rest2>
    void pass (Fv* const* outs, int count, const F& pitch1, const F& pitch2, const Fv& mix1, const Fv& mix2) noexcept
    {
        auto& s = d.state;
        if constexpr (twin)
        {
            // Checked once: the short path keeps them together, and nothing else moves them during the call.
            const auto together = [this] (const LaneRing& ring) { return LaneRing::together (ring, other (ring), act & allVoices); };
            ringsTogether = together (d.osc1.naive) && together (d.osc1.ring) && together (d.osc2.naive) && together (d.osc2.ring)
                            && together (d.ratioDelay);
        }
        repitch (pitch1, s.cachedPitch1, s.nominalInc1, s.ratio1);
        repitch (pitch2, s.cachedPitch2, s.nominalInc2, s.ratio2);

        const ParamHelper& p = *d.params;
        const Settings set { p.drift * 0.002f * d.invRate, p.dco1Waveform, p.dco2Waveform, p.dco2CrossMod };
        const F m1 = arg (mix1), m2 = arg (mix2);
        if constexpr (rest2)
        {
            d.rested2 |= act & allVoices;
        }
        samples<rest2> (outs, count, set, m1, m2);
    }

    template <bool rest2>
    void samples (Fv* const* outs, int count, const Settings& set, const F& m1, const F& m2) noexcept
    {
        if constexpr (lone)
        {
            // Written out: in a loop the compiler would keep the lane's addresses on the stack.
            sample<rest2> (outs, 0, count, set, m1, m2);
            if (count > 1)
                sample<rest2> (outs, 1, count, set, m1, m2);
        }
        else
            for (int i = 0; i < count; ++i)
                sample<rest2> (outs, i, count, set, m1, m2);
    }

    template <bool rest2>
    void sample (Fv* const* outs, int i, int count, const Settings& set, const F& mix1, const F& mix2) noexcept
    {
        auto& s = d.state;
        auto& first = d.osc1;
        auto& second = d.osc2;
        const float driftStep = set.driftStep;
        const M started = load (s.noteStarted);
        put (s.inc1, lanes::select (started | load (first.v.wrapped), load (s.nominalInc1), load (s.inc1)) + driftStep);
        if constexpr (rest2)
            put (s.inc2, load (s.nominalInc2));
        else
            put (s.inc2, lanes::select (started | load (second.v.wrapped), load (s.nominalInc2), load (s.inc2)) + driftStep);
        const F inc1 = load (s.inc1), inc2 = load (s.inc2);

        const int wave1 = set.wave1, wave2 = set.wave2, crossMod = set.crossMod;
        const F zero {};

        F dco1;
        switch (wave1)
        {
            case 0:
                finish (first, saw (first, inc1, zero, 0));
                dco1 = 0.44f * noise() - 0.5f;
                break;
            case 1: dco1 = finish (first, pulse (first, inc1, 0.5f + 0.00067274197f * load (s.ratio1), zero, 0)) - 0.5f; break;
            case 2: dco1 = -finish (first, sawPulse (first, inc1, 0.1345484f * load (s.ratio1), zero, 0)); break;
            default: dco1 = -0.5f - finish (first, saw (first, inc1, zero, 0)); break;
        }

        if constexpr (rest2)
        {
            if (wave2 == 0)
                noise(); // the seed is DCO 1's noise too
            else
            {
                // Only the phase runs, so the voices' oscillators keep apart.
                const F phase = load (second.v.phase) + inc2;
                put (second.v.phase, lanes::select (phase >= 1.0f, phase - 1.0f, phase));
            }
            const F s1 = 1.1f * dco1 - 0.55f * dco1 * (1.1f * dco1);
            F y1 = s1 * 0.9090909f - 0.5f;
            y1 = y1 - dcBlock (y1, s.dc1);
            storeOut (outs, i, count, y1 * mix1);
            store (s.noteStarted, partial ? load (s.noteStarted) & ~live : M());
            return;
        }

        const M wrapped1 = load (first.v.wrapped);
        const int sync = (crossMod == 1 || crossMod == 2) ? slowLanes (wrapped1, 0) : 0;
        const F k = sync != 0 ? lanes::select (wrapped1, load (first.v.phase) / load (first.v.increment), zero) : zero;

        F dco2;
        switch (wave2)
        {
            case 0:
                dco2 = 0.5f * noise();
                break;
            case 1:
            {
                const F p = finish (second, pulse (second, inc2, 0.5f + 0.00067274197f * load (s.ratio2), k, sync));
                const F f = 2.0f * inc2 * d.rate;
                const F r = clamp (push (d.ratioDelay, f) / f, 0.5f, 2.0f);
                dco2 = clamp (r, 0.8f, 1.0f) * 0.75f * p - 0.375f;
                break;
            }
            case 2:
                dco2 = -0.8f * finish (second, sawPulse (second, inc2, 0.1345484f * load (s.ratio2), k, sync));
                break;
            default:
            {
                const F saw2 = finish (second, saw (second, inc2, k, sync));
                const F f = 2.0f * inc2 * d.rate;
                const F r = clamp (push (d.ratioDelay, f) / f, 0.5f, 2.0f);
                dco2 = clamp ((0.5f * r + 0.5f) * (-0.5f - saw2), -1.075f, 0.7f);
                break;
            }
        }

        const F s1 = 1.1f * dco1 - 0.55f * dco1 * (1.1f * dco1);
        F y2 = (1.1f * dco2 - 0.605f * dco2 * dco2) * 0.9090909f + 0.5f;
        y2 = y2 - dcBlock (y2, s.dc2);

        if (crossMod == 2 || crossMod == 3)
        {
            F c = y2 * (-s1);
            c = lanes::select (c > 0.0f, lanes::sqrt (tanhPade (c * c)), c - 0.5f * c * c);
            y2 = c - dcBlock (c, s.dc3);
        }

        F y1 = s1 * 0.9090909f - 0.5f;
        y1 = y1 - dcBlock (y1, s.dc1);

        storeOut (outs, i, count, y1 * mix1 + y2 * mix2);
        store (s.noteStarted, partial ? load (s.noteStarted) & ~live : M());
    }
};

// Both entry points are flattened: everything but the scalar events is inlined,
// so that the wide vectors never cross a call.
template <bool rest2>
__attribute__ ((flatten)) void DcoLanes::run (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, const Fv& mix1,
                                              const Fv& mix2, const Mv& active) noexcept
{
    Kernel<Fv> (*this, active).template process<rest2> (outs, count, pitch1, pitch2, mix1, mix2);
}

// No FMA: the same operations in the same order give the scalar section's bits.
template <bool rest2>
__attribute__ ((target ("avx"), flatten)) void DcoLanes::runAvx (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2,
                                                                 const Fv& mix1, const Fv& mix2, const Mv& active) noexcept
{
#if defined(__clang__) // the fuzzing build: clang will not expand the wide helpers inside the kernel template
    run<rest2> (outs, count, pitch1, pitch2, mix1, mix2, active);
#else
    // Every voice sounding (chords, unison patches) is the usual case.
    if (active.bits() == allVoices)
        Kernel<Fw> (*this, std::true_type()).template process<rest2> (outs, count, pitch1, pitch2, mix1, mix2);
    else
        Kernel<Fw> (*this, active).template process<rest2> (outs, count, pitch1, pitch2, mix1, mix2);
#endif
}

// This section and the next one side by side, each lane as in runAvx.
__attribute__ ((target ("avx"), flatten)) void DcoLanes::runTwin ([[maybe_unused]] DcoLanes& other, Fv* const* outs, int count, const Fv& pitch1,
                                                                  const Fv& pitch2, const Fv& otherPitch1, const Fv& otherPitch2,
                                                                  const Fv& mix1, const Fv& mix2, const Mv& active) noexcept
{
#if defined(__clang__) // the fuzzing build, as runAvx
    run<false> (outs, count, pitch1, pitch2, mix1, mix2, active);
    other.run<false> (outs + count, count, otherPitch1, otherPitch2, mix1, mix2, active);
#else
    if (active.bits() == allVoices)
        Kernel<Ft> (*this, std::true_type()).process (outs, count, pitch1, pitch2, otherPitch1, otherPitch2, mix1, mix2);
    else
        Kernel<Ft> (*this, active).process (outs, count, pitch1, pitch2, otherPitch1, otherPitch2, mix1, mix2);
#endif
}

__attribute__ ((target ("avx"), flatten)) void DcoLanes::runTwinSummed ([[maybe_unused]] DcoLanes& next, Fv& out0, Fv& out1,
                                                                        const Fv& pitch1, const Fv& pitch2, float shift,
                                                                        float nextShift, const Fv& mix1, const Fv& mix2,
                                                                        const Mv& active) noexcept
{
    Fv* const outs[] { &out0, &out1 };
#if defined(__clang__) // the fuzzing build, as runAvx
    Fv a, b;
    Fv* const nextOuts[] { &a, &b };
    run<false> (outs, 2, pitch1 + shift, pitch2 + shift, mix1, mix2, active);
    next.run<false> (nextOuts, 2, pitch1 + nextShift, pitch2 + nextShift, mix1, mix2, active);
    out0 += a;
    out1 += b;
#else
    if (active.bits() == allVoices)
        Kernel<Ft> (*this, std::true_type()).processSummed (outs, 2, pitch1, pitch2, shift, nextShift, mix1, mix2);
    else
        Kernel<Ft> (*this, active).processSummed (outs, 2, pitch1, pitch2, shift, nextShift, mix1, mix2);
#endif
}

// While the voices that sound all sit in one group of four, only that group's lanes are computed.
template <int G, bool rest2>
__attribute__ ((flatten)) void DcoLanes::runGroup (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, const Fv& mix1,
                                                   const Fv& mix2, const Mv& active) noexcept
{
    Kernel<Fg<G>> (*this, active).template process<rest2> (outs, count, pitch1, pitch2, mix1, mix2);
}

// A single sounding lane: that lane's floats alone, as the scalar section computes them.
template <bool rest2>
__attribute__ ((flatten)) void DcoLanes::runLone (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, const Fv& mix1,
                                                  const Fv& mix2, const Mv& active) noexcept
{
    Kernel<Fs> k (*this, active);
    k.template process<rest2> (outs, count, pitch1, pitch2, mix1, mix2);
    for (int i = 0; i < count; ++i)
        reinterpret_cast<float*> (outs[i])[k.lane] = k.loneOut[i];
}

bool DcoLanes::loneReady() const noexcept
{
    return ! params->dco2Unheard && rested2 == 0 && loneLanes.load (std::memory_order_relaxed);
}

__attribute__ ((flatten)) DcoLanes::Pair DcoLanes::processLone (int lane, const Fv& pitch1, const Fv& pitch2, const Fv& mix1,
                                                                const Fv& mix2) noexcept
{
    Kernel<Fs> k (*this, lane);
    k.template process<false> (nullptr, 2, pitch1, pitch2, mix1, mix2);
    return { k.loneOut[0], k.loneOut[1] };
}

void DcoLanes::process (Fv& out, const Fv& pitch1, const Fv& pitch2, const Fv& mix1, const Fv& mix2, const Mv& active) noexcept
{
    Fv* const outs[] { &out };
    dispatch (outs, 1, pitch1, pitch2, mix1, mix2, active);
}

void DcoLanes::processPair (Fv& out0, Fv& out1, const Fv& pitch1, const Fv& pitch2, const Fv& mix1, const Fv& mix2,
                            const Mv& active) noexcept
{
    Fv* const outs[] { &out0, &out1 };
    dispatch (outs, 2, pitch1, pitch2, mix1, mix2, active);
}

void DcoLanes::processPairAlone (Fv& out0, Fv& out1, const Fv& pitch1, const Fv& pitch2, const Fv& mix1, const Fv& mix2,
                                 const Mv& active) noexcept
{
    if (params->dco2Unheard || rested2 != 0 || ! loneLanes.load (std::memory_order_relaxed)) [[unlikely]]
        return processPair (out0, out1, pitch1, pitch2, mix1, mix2, active);
    Fv* const outs[] { &out0, &out1 };
    runLone<false> (outs, 2, pitch1, pitch2, mix1, mix2, active);
}

void DcoLanes::processPairs (DcoLanes& other, Fv& out0, Fv& out1, Fv& otherOut0, Fv& otherOut1, const Fv& pitch1,
                             const Fv& pitch2, const Fv& otherPitch1, const Fv& otherPitch2, const Fv& mix1, const Fv& mix2,
                             const Mv& active) noexcept
{
    if (twinWith (other, active))
    {
        wakeRested (active.bits());
        other.wakeRested (active.bits());
        Fv* const outs[] { &out0, &out1, &otherOut0, &otherOut1 };
        runTwin (other, outs, 2, pitch1, pitch2, otherPitch1, otherPitch2, mix1, mix2, active);
        return;
    }
    processPair (out0, out1, pitch1, pitch2, mix1, mix2, active);
    other.processPair (otherOut0, otherOut1, otherPitch1, otherPitch2, mix1, mix2, active);
}

void DcoLanes::processPairSum (DcoLanes& next, Fv& out0, Fv& out1, const Fv& pitch1, const Fv& pitch2, float shift,
                               float nextShift, const Fv& mix1, const Fv& mix2, const Mv& active) noexcept
{
    if (twinWith (next, active))
    {
        wakeRested (active.bits());
        next.wakeRested (active.bits());
        return runTwinSummed (next, out0, out1, pitch1, pitch2, shift, nextShift, mix1, mix2, active);
    }
    pairSumApart (next, out0, out1, pitch1, pitch2, shift, nextShift, mix1, mix2, active);
}

// Apart from processPairSum, whose pass then needs no stack frame of its own.
__attribute__ ((noinline)) void DcoLanes::pairSumApart (DcoLanes& next, Fv& out0, Fv& out1, const Fv& pitch1, const Fv& pitch2,
                                                        float shift, float nextShift, const Fv& mix1, const Fv& mix2,
                                                        const Mv& active) noexcept
{
    Fv a, b;
    processPair (out0, out1, pitch1 + shift, pitch2 + shift, mix1, mix2, active);
    next.processPair (a, b, pitch1 + nextShift, pitch2 + nextShift, mix1, mix2, active);
    out0 += a;
    out1 += b;
}

inline __attribute__ ((always_inline)) bool DcoLanes::twinWith (const DcoLanes& other, const Mv& active) const noexcept
{
    // The pass reads the sample rate and settings once, for both sections.
    const int act = active.bits();
    const bool groupsApart = (act & ~Mg<0>::allLanes) != 0 && (act & ~Mg<1>::allLanes) != 0 && (act & ~Mg<2>::allLanes) != 0;
    const bool alike = rate == other.rate && invRate == other.invRate && dcGain == other.dcGain && params == other.params;
    return groupsApart && alike && &other == this + 1 && ! params->dco2Unheard && twins.load (std::memory_order_relaxed) && avx.load (std::memory_order_relaxed);
}

void DcoLanes::dispatch (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, const Fv& mix1, const Fv& mix2,
                         const Mv& active) noexcept
{
    // Resting or not is chosen here, so the kernels that compute DCO 2 carry no trace of the rest.
    if (! params->dco2Unheard && rested2 == 0) [[likely]]
        return dispatchAs<false> (outs, count, pitch1, pitch2, mix1, mix2, active);
    restOrWake (outs, count, pitch1, pitch2, mix1, mix2, active);
}

__attribute__ ((noinline)) void DcoLanes::restOrWake (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2,
                                                      const Fv& mix1, const Fv& mix2, const Mv& active) noexcept
{
    if (params->dco2Unheard)
        return dispatchAs<true> (outs, count, pitch1, pitch2, mix1, mix2, active);
    wakeRested (active.bits());
    dispatchAs<false> (outs, count, pitch1, pitch2, mix1, mix2, active);
}

template <bool rest2>
void DcoLanes::dispatchAs (Fv* const* outs, int count, const Fv& pitch1, const Fv& pitch2, const Fv& mix1, const Fv& mix2,
                           const Mv& active) noexcept
{
    const int act = active.bits();
    if ((act & (act - 1)) == 0 && act != 0 && loneLanes.load (std::memory_order_relaxed))
        runLone<rest2> (outs, count, pitch1, pitch2, mix1, mix2, active);
    else if ((act & ~Mg<0>::allLanes) == 0)
        runGroup<0, rest2> (outs, count, pitch1, pitch2, mix1, mix2, active);
    else if ((act & ~Mg<1>::allLanes) == 0)
        runGroup<1, rest2> (outs, count, pitch1, pitch2, mix1, mix2, active);
    else if ((act & ~Mg<2>::allLanes) == 0)
        runGroup<2, rest2> (outs, count, pitch1, pitch2, mix1, mix2, active);
    else if (avx.load (std::memory_order_relaxed))
        runAvx<rest2> (outs, count, pitch1, pitch2, mix1, mix2, active);
    else
        run<rest2> (outs, count, pitch1, pitch2, mix1, mix2, active);
}
