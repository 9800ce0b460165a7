#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <optional>

#include "engine/voice/FilterHandler.h"
#include "engine/voice/KivSvfDiodeClipperLanes.h"
#include "platform/hiir/HalfBandStageLanes.h"
#include "platform/hiir/HalfBandStagePair.h"

/** Four voice filters side by side, one per lane: each lane computes bit for
    bit what FilterHandler computes for one voice, with all four dependency
    chains in flight at once. Audio thread only. */
class FilterBank
{
public:
    using f4 = lanes::f4;
    using i4 = lanes::i4;

    /** As four FilterHandlers constructed in turn (designs and noise seeds). */
    FilterBank();

    /** As FilterHandler::setSampleRate, all lanes (states reset). */
    void setSampleRate (float hostRate) noexcept;

    /** Copies one scalar filter's whole state into a lane. */
    void loadLane (int lane, const FilterHandler& f) noexcept;

    /** Copies a lane back into a scalar filter. */
    void storeLane (int lane, FilterHandler& f) const noexcept;

    /** FilterHandler::process on each lane whose mask is set; the other lanes
        keep their state exactly and output 0. */
    void process (f4 a0, f4 a1, f4 b0, f4 b1, f4 cutoff, f4 resonance, f4 rawResonance, bool boost,
                  i4 active, f4& outA, f4& outB) noexcept;

    /** One bank's arguments to process. */
    struct Input
    {
        f4 a0, a1, b0, b1, cutoff, resonance, rawResonance;
        i4 active;
    };

    /** process on several distinct banks, each with its input and outputs at
        its index: the same results as process on each in turn, but faster, as
        the banks' dependency chains run interleaved (in threes). */
    static void processBanks (FilterBank* const banks[], const Input inputs[], int count, bool boost,
                              f4 outA[], f4 outB[]) noexcept;

    /** processBanks on `n` host samples in turn with the same banks: bank j's
        input and outputs for sample i at inputs[j][i * stride], outA[j][i * stride]
        and outB[j][i * stride]. The same bits as n calls, but faster: the states
        stay local across the samples, and the second stage's last step of one
        sample runs beside the first stage's first step of the next, so that
        their dependency chains overlap. */
    static void processSpan (FilterBank* const banks[], const Input* const inputs[], int count, int n, int stride,
                             bool boost, f4* const outA[], f4* const outB[]) noexcept;

    /** process() one sample late: the filter's second stage finishes a sample
        at the next call, beside the first stage's first step of that one, so
        that the two stages' dependency chains overlap while the caller's work
        between calls overlaps with the tail. Returns whether outA and outB
        hold the outputs of the sample before (the previous call's). The same
        bits as process(); finishLate() gives the last sample's outputs, and
        must come before any other call on this bank. */
    bool processLate (const Input& in, bool boost, f4& outA, f4& outB) noexcept
    {
        const int act = lanes::bits (in.active);
        if (idleLanes != 0 || (act ^ parkedLanes) != 15)
            return processLateParking (in, boost, outA, outB);
        if (lone.lane >= 0 || ((act & (act - 1)) == 0 && act != 0 && lonePacking.load (std::memory_order_relaxed)))
        {
            if (lone.lane < 0 || act != 1 << lone.lane || ! avx || ! lonePacking.load (std::memory_order_relaxed))
                return processLone (in, boost, outA, outB);
            const bool held = lone.pending; // the lane goes on alone
            if (fused)
                loneStepFma (lone, &in, boost, outA, outB);
            else
                loneStepAvx (lone, &in, boost, outA, outB);
            return held;
        }

        return lateStepHoldingStill (in, boost, outA, outB);
    }

    /** The outputs that processLate() still holds; false when none. */
    bool finishLate (f4& outA, f4& outB) noexcept;

    /** AVX is used when the processor has it; tests and benches can turn it
        off. Unfused, it gives the same bits as without; it also sets the fused
        form (useFma) as filters made now would have it. Returns whether it is
        in use. */
    bool useAvx (bool wanted) noexcept;

    /** Where the processor has FMA (and the bank AVX), the stages' multiply-adds
        round once, as FilterHandler::useFma (true) computes them: other bits than
        without, within the bound that FilterBank.FusedAndUnfusedFormsStayClose
        checks. Set by useAvx as FilterHandler::fusesByDefault() says. Returns
        whether it is in use. */
    bool useFma (bool wanted) noexcept;

    /** Where the processor has AVX-512 (and the bank fused AVX), processSpan runs two
        banks whose lanes are all in use in one 16-lane vector (same bits).
        Tests and benches can turn this off. Returns whether it is on. */
    static bool useAvx512 (bool wanted) noexcept;

    /** Whether useAvx512 starts on: where the processor keeps its clock for
        512-bit work (not on Intel's first AVX-512 server cores). */
    static bool avx512ByDefault() noexcept;

    /** While one lane runs late alone (the others parked), its two stages run
        side by side in the lanes of one vector: each 4x step of the first stage
        beside the second stage's step on the sample before it (same bits as in
        the bank). Tests and benches can turn this off. Returns whether it is on. */
    static bool packLoneLane (bool wanted) noexcept;

private:
    /** processLate's step while parking holds still: park() would only mask
        the parked lanes' inputs. Returns whether a sample was held. */
    bool lateStepHoldingStill (const Input& in, bool boost, f4& outA, f4& outB) noexcept
    {
        const i4 parkedMask = (lanes::splat ((int32_t) parkedLanes) & i4 { 1, 2, 4, 8 }) != 0;
        const bool held = late.pending;
        if (fused)
            lateStepFma (state, late, &in, parkedMask, boost, outA, outB);
        else if (avx)
            lateStepAvx (state, late, &in, parkedMask, boost, outA, outB);
        else
            lateStepPlain (state, late, &in, parkedMask, boost, outA, outB);
        late.active = in.active;
        return held;
    }

    // The resamplers hold both channels in stereo lanes.
    struct State
    {
        KivSvfDiodeClipperLanes stage1, stage2;
        hiir::HalfBandStageLanes<4, lanes::f8Plain> up;
        hiir::HalfBandStageLanes<8, lanes::f8Plain> down4;
        hiir::HalfBandStageLanes<4, lanes::f8Plain> down2;
        // The inputs the coefficients were last computed from, lane by lane (`known`: lanes where they hold).
        f4 lastCutoff {}, lastResonance {}, lastRaw {};
        i4 known {};
        bool lastBoost = false;
    };

    /** Before a call: lanes coming back take up their parked state; lanes out of
        use long enough are parked. Returns what the kernel computes: in, or
        where every lane is in use or parked, spare filled with all lanes (the
        parked ones on zeros). */
    const Input& park (const Input& in, Input& spare) noexcept;
    /** processLate where parking may restore, store or count lanes. */
    bool processLateParking (const Input& in, bool boost, f4& outA, f4& outB) noexcept;
    /** processLate with parking holding still, where a lane runs alone or ran alone last. */
    bool processLone (const Input& in, bool boost, f4& outA, f4& outB) noexcept;

    // A lane alone, its stages side by side: voices 0 and 2 of `stages` hold the lane's
    // first stage, 1 and 3 its second (copies, so that every lane does real work), and
    // the resamplers hold both channels with their two paths side by side.
    struct Lone
    {
        KivSvfDiodeClipperLanes stages;
        hiir::HalfBandStagePair<4, lanes::f4> up;
        hiir::HalfBandStagePair<8, lanes::f4> down4;
        hiir::HalfBandStagePair<4, lanes::f4> down2;
        lanes::f8 last {}; // the last step's results: the first stage's in lanes 0, 2, 4, 6
        lanes::f4 second[3] {}; // the second stage's first three 4x samples of the held host sample (A, A, B, B)
        KivSvfDiodeClipperLanes::Step step {}; // of the coefficients, which both stages hold between host samples
        float lastCutoff = 0.0f, lastResonance = 0.0f, lastRaw = 0.0f; // as State's, for the lane
        bool known = false, lastBoost = false, boostMoved = false;
        bool pending = false;
        int lane = -1; // the lane packed here, or -1
    } lone;
    void enterLone (int lane) noexcept;
    /** Puts the lane back into the bank (nothing may be pending). */
    void leaveLone() noexcept;
    /** Finishes the held host sample of the lone lane; false when none. */
    bool finishLone (f4& outA, f4& outB) noexcept;
    template <bool avx, bool fused>
    static void loneStep (Lone& p, const Input* in, bool boost, f4& outA, f4& outB) noexcept;
    static void loneStepPlain (Lone& p, const Input* in, bool boost, f4& outA, f4& outB) noexcept;
    static void loneStepAvx (Lone& p, const Input* in, bool boost, f4& outA, f4& outB) noexcept;
    static void loneStepFma (Lone& p, const Input* in, bool boost, f4& outA, f4& outB) noexcept;
    // Written by tests and benches before rendering; the audio thread reads it relaxed.
    static std::atomic<bool> lonePacking;
    void restoreLane (int lane, const FilterHandler& f) noexcept;
    /** Whether park() with this input would read or write the filter state. */
    bool parkTouchesState (const Input& in) const noexcept;

    // One run of processSpan: the parked inputs of up to three banks, sample by sample.
    // What processLate() holds: the last sample's 4x samples after the first
    // stage, its step values and its lanes.
    struct Late
    {
        lanes::f8 u[4];
        KivSvfDiodeClipperLanes::Step step;
        i4 keep, active;
        bool full = true, pending = false;
    } late;
    template <bool avx, bool fused>
    static void lateStep (State& s, Late& late, const Input* in, i4 parked, bool boost, f4& outA, f4& outB) noexcept;
    static void lateStepPlain (State& s, Late& late, const Input* in, i4 parked, bool boost, f4& outA, f4& outB) noexcept;
    static void lateStepAvx (State& s, Late& late, const Input* in, i4 parked, bool boost, f4& outA, f4& outB) noexcept;
    static void lateStepFma (State& s, Late& late, const Input* in, i4 parked, bool boost, f4& outA, f4& outB) noexcept;

    static constexpr int spanRun = 32;
    using RunInputs = Input[spanRun][3];
    using RunOutputs = f4[spanRun][3];
    static void span (State* const s[], const RunInputs& in, int count, int n, bool boost, bool full, RunOutputs& outA,
                      RunOutputs& outB) noexcept;
    static void spanAvx (State* const s[], const RunInputs& in, int count, int n, bool boost, bool full,
                         RunOutputs& outA, RunOutputs& outB) noexcept;
    static void spanFma (State* const s[], const RunInputs& in, int count, int n, bool boost, bool full,
                         RunOutputs& outA, RunOutputs& outB) noexcept;
    /** spanFma on two or three banks with every lane in use, the first two side by side. */
    static void spanAvx512 (State* const s[], const RunInputs& in, int count, int n, bool boost, RunOutputs& outA,
                            RunOutputs& outB) noexcept;
    // Written by tests and benches before rendering; the audio thread reads it relaxed.
    static std::atomic<bool> wide;

    static void run (State* const s[], const Input* const in[], int count, bool boost, f4 outA[], f4 outB[]) noexcept;
    static void runAvx (State* const s[], const Input* const in[], int count, bool boost, f4 outA[], f4 outB[]) noexcept;
    static void runFma (State* const s[], const Input* const in[], int count, bool boost, f4 outA[], f4 outB[]) noexcept;

    State state;
    bool avx = false, fused = false;

    // A lane out of use for a while (a voice that has stopped) is parked: its state
    // waits here and the bank computes its lane on zeros, so that the lanes in use
    // are written plainly instead of through masks. A voice settling after its
    // release runs every twelfth sample and is not parked.
    static constexpr int parkAfter = 48; // host samples
    std::optional<FilterHandler> parked[lanes::width]; // copies made at construction: no noise seeds drawn
    int idleRun[lanes::width] {}; // counts only in idleLanes: lanes neither in use nor parked
    int parkedLanes = 0, idleLanes = 0;
};
