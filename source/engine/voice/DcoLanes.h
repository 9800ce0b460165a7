#pragma once

#include "engine/voice/Dco.h"
#include "engine/voice/LanePack.h"
#include "engine/voice/LaneRing.h"

#include <atomic>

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
        if (lent[lane].to != nullptr)
            return lent[lane].to->setPhases (lent[lane].lane, phase1, phase2);
        osc1.v.phase.set (lane, phase1);
        osc2.v.phase.set (lane, phase2);
    }

    /** Note start: the lane's delay rings come back onto the shared index. */
    void startNote (int lane) noexcept;

    /** Moves a lane's whole state into lane `toLane` of another section at the
        same sample rate; this lane keeps a stale copy until it moves back. */
    void moveLane (int lane, DcoLanes& to, int toLane) noexcept;

    /** While a lane's state sits in another section (`to`, or nullptr once it is
        back), note starts and phase settings of the lane go there. */
    void lend (int lane, DcoLanes* to, int toLane) noexcept { lent[lane] = { to, toLane }; }

    /** One 2x-rate sample of every lane in `active`. */
    void process (lanes::Fv& out, const lanes::Fv& pitch1, const lanes::Fv& pitch2, const lanes::Fv& mix1,
                  const lanes::Fv& mix2, const lanes::Mv& active) noexcept;

    /** Two 2x-rate samples with the same inputs (one host sample), as two calls of process. */
    void processPair (lanes::Fv& out0, lanes::Fv& out1, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                      const lanes::Fv& mix1, const lanes::Fv& mix2, const lanes::Mv& active) noexcept;

    /** processPair where `active` holds one lane: the same bits, with dispatch's choice
        made in fewer steps where nothing rests. */
    void processPairAlone (lanes::Fv& out0, lanes::Fv& out1, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                           const lanes::Fv& mix1, const lanes::Fv& mix2, const lanes::Mv& active) noexcept;

    /** One host sample (two 2x-rate samples) of one lane sounding alone. */
    struct Pair
    {
        float first, second;
    };

    /** Whether processLone may run a lane alone: nothing rests and the lone path is on. Holds
        over the calls of processLone while the caller leaves dco2Unheard as it is. */
    bool loneReady() const noexcept;

    /** processPairAlone with `lane` alone in `active`, while loneReady(): lane `lane` of
        its two outputs, handed back in registers. */
    Pair processLone (int lane, const lanes::Fv& pitch1, const lanes::Fv& pitch2, const lanes::Fv& mix1,
                      const lanes::Fv& mix2) noexcept;

    /** processPair of this section and of `other` with the same mixes and
        active lanes (each at its own pitches): where `other` is the next
        section of the same array, AVX is in use and the lanes span more than
        one group, both run in one pass, their lanes side by side (same bits as
        two calls). */
    void processPairs (DcoLanes& other, lanes::Fv& out0, lanes::Fv& out1, lanes::Fv& otherOut0, lanes::Fv& otherOut1,
                       const lanes::Fv& pitch1, const lanes::Fv& pitch2, const lanes::Fv& otherPitch1,
                       const lanes::Fv& otherPitch2, const lanes::Fv& mix1, const lanes::Fv& mix2,
                       const lanes::Mv& active) noexcept;

    /** This section at the pitches plus `shift` and `next` at the pitches plus
        `nextShift`, each sample's outputs summed (this one's plus next's):
        the same bits as processPair of each, the shifts added to the pitches
        first, and the sum; in one pass where processPairs would take one. */
    void processPairSum (DcoLanes& next, lanes::Fv& out0, lanes::Fv& out1, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                         float shift, float nextShift, const lanes::Fv& mix1, const lanes::Fv& mix2,
                         const lanes::Mv& active) noexcept;

    /** Whether processPairs may run two sections in one pass (tests and
        benches turn it off to compare). Returns the setting. */
    static bool useTwins (bool wanted) noexcept;

    /** AVX is used when the processor has it (same bits either way); tests and
        benches can turn it off, for every section at once. Returns whether it is in use. */
    static bool useAvx (bool wanted) noexcept;

    /** A lone sounding lane runs on its own floats (same bits as in its group);
        tests and benches can turn that off. Returns the setting. */
    static bool useLone (bool wanted) noexcept;

    struct OscVectors
    {
        lanes::Fv phase, pulseLevel, increment, width;
        lanes::Mv wrapped, edgeDone;
    };

    struct Osc
    {
        static constexpr int naiveLength = 16, ringLength = 32; // as BlepOsc's

        Osc()
        {
            naive.setLength (naiveLength);
            ring.setLength (ringLength);
        }

        OscVectors v {};
        LaneRing naive; // the naive signal, delayed to line up with its corrections
        LaneRing ring;  // pending band-limiting corrections

        void load (int lane, const BlepOsc& o) noexcept;
        /** The scalar oscillator state of one lane; `ringIndex` holds its ring index while it is used. */
        BlepCore core (int lane, float oldPhase, const BlepTables& tables, int& ringIndex) noexcept;
        void keep (int lane, const BlepCore& c) noexcept;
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
    // The per-sample body, one instantiation per lane pack (lanes::Fv, Fw, Fg, Fs).
    template <typename F>
    struct Kernel;

    void dispatch (lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                   const lanes::Fv& mix1, const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    void restOrWake (lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                     const lanes::Fv& mix1, const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    // rest2: DCO 2 rests in this call (ParamHelper::dco2Unheard); one instantiation of each kernel for either.
    template <bool rest2>
    void dispatchAs (lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                     const lanes::Fv& mix1, const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    template <bool rest2>
    void run (lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2, const lanes::Fv& mix1,
              const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    template <int G, bool rest2>
    void runGroup (lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2, const lanes::Fv& mix1,
                   const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    template <bool rest2>
    void runLone (lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2, const lanes::Fv& mix1,
                  const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    template <bool rest2>
    void runAvx (lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2, const lanes::Fv& mix1,
                 const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    void wake2 (int laneBits, int wave2) noexcept;
    void wakeRested (int act) noexcept;
    bool twinWith (const DcoLanes& other, const lanes::Mv& active) const noexcept;
    void pairSumApart (DcoLanes& next, lanes::Fv& out0, lanes::Fv& out1, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                       float shift, float nextShift, const lanes::Fv& mix1, const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    void runTwinSummed (DcoLanes& next, lanes::Fv& out0, lanes::Fv& out1, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                        float shift, float nextShift, const lanes::Fv& mix1, const lanes::Fv& mix2, const lanes::Mv& active) noexcept;
    // outs: this section's `count` samples, then the next section's.
    void runTwin (DcoLanes& other, lanes::Fv* const* outs, int count, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                  const lanes::Fv& otherPitch1, const lanes::Fv& otherPitch2, const lanes::Fv& mix1, const lanes::Fv& mix2,
                  const lanes::Mv& active) noexcept;

    enum class Wave { saw, pulse, sawPulse };

    /** The waveform events of the lanes in `laneBits` on the scalar code (synced
        where `sync` has the lane); lane l's values at index l of each array. */
    void events (Osc& o, Wave wave, int laneBits, int sync, const float* old, const float* inc, const float* w,
                 const float* k) noexcept;

    // Written by tests and benches (any thread) before rendering; the audio thread reads it relaxed.
    static std::atomic<bool> avx;
    static std::atomic<bool> loneLanes;
    static std::atomic<bool> twins;

    static constexpr float ratioDelayMs = 2000.0f / 171.0f; // as Dco::ratioDelay
    ParamHelper* params;
    const BlepTables* tables;
    float rate = 88200.0f, invRate = 1.0f / 88200.0f;
    float dcGain = 0.0f;
    LaneRing ratioDelay;

    struct Lent
    {
        DcoLanes* to = nullptr;
        int lane = 0;
    };
    Lent lent[lanes::voices] {};
    int rested2 = 0; // the lanes whose DCO 2 rested (only its phase ran) since it last sounded
};
