#pragma once

#include "Dco.h"
#include "Lanes.h"

/** One oscillator section for four voices side by side: Dco::process lane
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
        osc1.v.phase[lane] = phase1;
        osc2.v.phase[lane] = phase2;
    }

    void startNote (int lane) noexcept { state.noteStarted[lane] = -1; }

    /** One 2x-rate sample of every lane in `active`. */
    void process (lanes::f4& out, lanes::f4 pitch1, lanes::f4 pitch2, lanes::f4 mix1, lanes::f4 mix2, lanes::i4 active) noexcept;

    struct OscVectors
    {
        lanes::f4 phase, pulseLevel, increment, width;
        lanes::i4 wrapped, edgeDone;
    };

    struct Osc
    {
        OscVectors v {};
        BlepMixer ring[lanes::width];
        float naive[lanes::width][16] {};
        int naiveIndex[lanes::width] {};

        void load (int lane, const BlepOsc& o) noexcept;
        BlepCore core (int lane, float oldPhase, const BlepTables& tables) noexcept;
        void keep (int lane, const BlepCore& c) noexcept;

        /** The delayed naive value plus the pending corrections, lane by lane. */
        lanes::f4 finish (lanes::f4 naiveValue, int activeBits) noexcept;
    };

    struct Vectors
    {
        lanes::f4 cachedPitch1, cachedPitch2, nominalInc1, nominalInc2, ratio1, ratio2, inc1, inc2;
        lanes::f4 dc1, dc2, dc3;
        lanes::i4 noiseSeed, noteStarted;
    };

    Osc osc1, osc2;
    Vectors state {};

private:
    // Each runs the events of the lanes that have one (and of the synced lanes) on the scalar code.
    lanes::f4 saw (Osc& o, lanes::f4 inc, lanes::f4 k, int act, int sync) noexcept;
    lanes::f4 pulse (Osc& o, lanes::f4 inc, lanes::f4 w, lanes::f4 k, int act, int sync) noexcept;
    lanes::f4 sawPulse (Osc& o, lanes::f4 inc, lanes::f4 w, lanes::f4 k, int act, int sync) noexcept;
    lanes::f4 noise() noexcept;
    lanes::f4 ratioDelayed (lanes::f4 f, int act) noexcept;

    ParamHelper* params;
    const BlepTables* tables;
    float rate = 88200.0f, invRate = 1.0f / 88200.0f;
    float dcGain = 0.0f;
    KivSimpleDelay ratioDelay[lanes::width];
};
