#pragma once

#include "Dco.h"
#include "LanePack.h"
#include "LaneRing.h"

/** One oscillator section for the twelve voices side by side: Dco::process lane
    by lane, with the same operations in the same order, so that each lane
    gives the scalar section's bits. The rare waveform events (wraps, edges,
    sync) and the per-voice delay lines run lane by lane on the scalar code.
    Lanes outside the active mask keep their state. Audio thread only. */
class DcoLanes
{
public:
    explicit DcoLanes (ParamHelper& p);

    /** As Dco::setSampleRate, for all lanes; allocates the ratio delays. */
    void setSampleRate (float rate);

    /** Copies one scalar section's whole state into a lane (allocates). */
    void loadLane (int lane, const Dco& d);

    void setPhases (int lane, float phase1, float phase2) noexcept
    {
        osc1.v.phase.set (lane, phase1);
        osc2.v.phase.set (lane, phase2);
    }

    /** Note start: the lane's delay rings come back onto the shared index. */
    void startNote (int lane) noexcept;

    /** One 2x-rate sample of every lane in `active`. */
    void process (lanes::Fv& out, lanes::Fv pitch1, lanes::Fv pitch2, lanes::Fv mix1, lanes::Fv mix2, lanes::Mv active) noexcept;

    struct OscVectors
    {
        lanes::Fv phase, pulseLevel, increment, width;
        lanes::Mv wrapped, edgeDone;
    };

    struct Osc
    {
        Osc()
        {
            naive.setLength (16);
            ring.setLength (32);
        }

        OscVectors v {};
        LaneRing naive; // the naive signal, delayed to line up with its corrections
        LaneRing ring;  // pending band-limiting corrections

        void load (int lane, const BlepOsc& o) noexcept;
        /** The scalar oscillator state of one lane; `ringIndex` holds its ring index while it is used. */
        BlepCore core (int lane, float oldPhase, const BlepTables& tables, int& ringIndex) noexcept;
        void keep (int lane, const BlepCore& c) noexcept;

        /** The delayed naive value plus the pending corrections, lane by lane. */
        lanes::Fv finish (lanes::Fv naiveValue, int activeBits) noexcept;
    };

    struct Vectors
    {
        lanes::Fv cachedPitch1, cachedPitch2, nominalInc1, nominalInc2, ratio1, ratio2, inc1, inc2;
        lanes::Fv dc1, dc2, dc3;
        lanes::Mv noiseSeed, noteStarted;
    };

    Osc osc1, osc2;
    Vectors state {};

private:
    // Each runs the events of the lanes that have one (and of the synced lanes) on the scalar code.
    lanes::Fv saw (Osc& o, lanes::Fv inc, lanes::Fv k, int act, int sync) noexcept;
    lanes::Fv pulse (Osc& o, lanes::Fv inc, lanes::Fv w, lanes::Fv k, int act, int sync) noexcept;
    lanes::Fv sawPulse (Osc& o, lanes::Fv inc, lanes::Fv w, lanes::Fv k, int act, int sync) noexcept;
    lanes::Fv noise() noexcept;

    /** Stores a new value in the lanes of this call's voices; the others keep theirs. */
    template <typename T>
    void put (T& x, const T& value) const noexcept { x = partial ? lanes::select (live, value, x) : value; }

    lanes::Mv live;       // this call's active lanes
    bool partial = false; // some lanes sit this call out

    static constexpr float ratioDelayMs = 2000.0f / 171.0f; // as Dco::ratioDelay
    ParamHelper* params;
    const BlepTables* tables;
    float rate = 88200.0f, invRate = 1.0f / 88200.0f;
    float dcGain = 0.0f;
    LaneRing ratioDelay;
};
