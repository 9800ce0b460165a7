#pragma once

#include "engine/voice/LanePack.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/voice/SynthVoice.h"

class ParamHelper;

/** Runs the twelve voices side by side: each voice's control part runs on
    its own, then the oscillator sections, the filter and the amplifier run in
    lanes (three groups of four). Gives the scalar voices' output.
    Audio thread only (construction and sample-rate changes allocate). */
class VoiceLanes
{
public:
    VoiceLanes (ParamHelper& p, const std::array<SynthVoice*, lanes::voices>& voices);
    ~VoiceLanes();

    void setSampleRate (float rate);

    /** Adds one host sample of every voice into left and right; false when every voice was idle. */
    bool process (float& left, float& right) noexcept
    {
        const bool active = stage (&left, &right);
        flush();
        return active;
    }

    /** The part of process() that the next sample's control part depends on
        (control and oscillators) for one host sample; its filter and amplifier
        wait, and add into *left and *right at the next flush() (which runs by
        itself when `chunk` samples wait). False when every voice was idle:
        nothing waits then. */
    bool stage (float* left, float* right) noexcept;

    /** stage() over up to `n` samples into left[i] and right[i] (zeroed first) while one
        voice coasts alone outside unison: how many it took (0 where stage() must run). The
        LFO's output and delay gain and the drift that the caller hands the voices after
        sample i are lfoOut[i], lfoGain[i] and drift[i]; the caller hands them the last
        sample's after the call. */
    int coast (float* left, float* right, int n, const float* lfoOut, const float* lfoGain, const float* drift) noexcept
    {
        // Most samples that cannot coast fail here: one voice ran, and it coasts.
        const int lone = control.coasting;
        if (lone == 0 || control.ran != lone || (lone & (lone - 1)) != 0)
            return 0;
        return coastAlone (left, right, n, lfoOut, lfoGain, drift);
    }

    /** The filter and amplifier of the samples that stage() left, in order:
        the same bits as process() sample by sample, as nothing before the
        filter reads its state or output. */
    void flush() noexcept;

    /** At most this many samples wait for flush(). */
    static constexpr int chunk = 32;

    /** While one voice sounds alone in a unison mode, its sections run side by
        side in the lanes of two spare sections (same bits as one by one); tests
        and benches can turn this off. Returns whether it is in use. */
    static bool packLoneVoice (bool wanted) noexcept;

    /** The voice whose sections run side by side, or -1. */
    int packedVoice() const noexcept { return packedLane; }

    /** How many host samples from the next one on, at most `limit`, leave
        every voice as stage() would: each settling voice only counts them
        towards its next step, and at least one is still settling (so the
        voices are not all dormant after them). 0 when some voice may run. */
    int quietAhead (int limit) noexcept;

    /** Stands for stage() over `n` samples that quietAhead() counted. */
    void skipQuiet (int n) noexcept;

    /** What process() leaves behind when every voice is dormant. */
    void rest() noexcept
    {
        quiet = -1;
        control.ran = 0;
        control.audible = 0;
    }

private:
    struct Sound;
    struct Staged;

    void section (int base, lanes::Fv& out0, lanes::Fv& out1, const lanes::Fv& pitch1, const lanes::Fv& pitch2,
                  const lanes::Fv& mix1, const lanes::Fv& mix2, lanes::Mv active, float direction, float spread) noexcept;

    void spreadSections (lanes::Fv& a0, lanes::Fv& a1, lanes::Fv& b0, lanes::Fv& b1, const lanes::Fv& pitch1,
                         const lanes::Fv& pitch2, const lanes::Fv& mix1, const lanes::Fv& mix2, lanes::Mv active) noexcept;
    void withPacked (int act, lanes::Fv& a0, lanes::Fv& a1, lanes::Fv& b0, lanes::Fv& b1, const lanes::Fv& pitch1,
                     const lanes::Fv& pitch2, const lanes::Fv& mix1, const lanes::Fv& mix2) noexcept;
    void arrangeSections (int act, bool allowed) noexcept;
    void pack (int lane) noexcept;
    int coastAlone (float* left, float* right, int n, const float* lfoOut, const float* lfoGain, const float* drift) noexcept;
    void finishLate() noexcept;
    void lateGroup (int g, lanes::f4 a0, lanes::f4 a1, lanes::f4 b0, lanes::f4 b1, lanes::i4 activeLanes, bool boost,
                    float* left, float* right) noexcept;
    int countQuiet() const noexcept;
    void amplifyLate (lanes::f4 groupA, lanes::f4 groupB) noexcept;
    void unpack() noexcept;
    void packedSections (int lane, lanes::Fv& a0, lanes::Fv& a1, lanes::Fv& b0, lanes::Fv& b1, const lanes::Fv& pitch1,
                         const lanes::Fv& pitch2, const lanes::Fv& mix1, const lanes::Fv& mix2) noexcept;

    // Written by tests and benches (any thread) before rendering; the audio thread reads it relaxed.
    static std::atomic<bool> packing;

    ParamHelper& params;
    int packedLane = -1; // the voice whose sections sit in the spare sections, or -1
    int crowded = 0;     // samples in a row that other voices ran since it last ran alone
    static constexpr int crowdLimit = 4096;
    std::unique_ptr<Sound> sound;
    std::unique_ptr<Staged> staged; // what stage() left for flush()
    SynthVoice* voices[lanes::voices] {};
    VoiceControlLanes control; // kept between samples: idle lanes keep their values
    // The quiet samples ahead as last counted (-1: not counted since the voices last
    // ran), valid while no voice wakes (a note start, a rate change).
    int quiet = -1;
    uint32_t quietWakeups = 0;
};
