#pragma once

#include "engine/ParamHelper.h"
#include "engine/voice/ControlSmoother.h"
#include "engine/voice/Dco.h"
#include "engine/voice/EnvelopeProcessor.h"
#include "engine/voice/FilterHandler.h"
#include "engine/voice/LanePack.h"
#include "engine/shared/MpeNoteState.h"

#include <memory>
#include <vector>

class DcoLanes;
class SynthVoice;

/** What a voice's control part hands to its oscillators, filter and amplifier for one sample. */
struct VoiceControl
{
    float pitch1 = 0.0f, pitch2 = 0.0f, mix1 = 0.0f, mix2 = 0.0f;
    float cutoff = 0.0f, resonance = 0.0f;
    float gain = 0.0f, gainLeft = 0.0f, gainRight = 0.0f;
    bool audible = false; // the amplitude envelope runs
};

/** The control part's results for the twelve voices side by side. Lanes of
    voices that the idle skip left untouched keep their last values. Once used,
    it holds the voices' smoothers: it must not move, and outlives their use. */
struct VoiceControlLanes
{
    VoiceControlLanes() = default;
    VoiceControlLanes (const VoiceControlLanes&) = delete;
    VoiceControlLanes& operator= (const VoiceControlLanes&) = delete;

    lanes::Fv pitch1, pitch2, mix1, mix2, cutoff, resonance, gain;
    float gainLeft[lanes::voices] {}, gainRight[lanes::voices] {};
    int audible = 0; // one bit per voice: the amplitude envelope runs
    int ran = 0;     // one bit per voice that ran last time
    int dormant = 0; // one bit per voice found dormant since the wake-up count below
    uint32_t wakeupsSeen = 0;

    // The voices' slowly moving inputs (note, curves, calibration, envelope outputs,
    // cached powers) are gathered only when a voice's input count or a setting
    // below moved; `stale` marks voices to gather whatever their count says.
    uint32_t inputsSeen[lanes::voices] {};
    int stale = lanes::allVoices;
    struct Settings
    {
        float portamentoTime = 0.0f, vcfResonance = 0.0f, vcaLevel = 0.0f;
        int dynamics[4] {}, envModes[4] {};
        bool portamentoOn = false, mpeEnabled = false;
    } settings;

    // A row per quantity: the voices' inputs, gathered voice by voice for the lanes,
    // then the voices' smoothers (value, a, b), which live here.
    static constexpr int rowCount = 49;
    static constexpr int smootherRow = 22; // the first smoother's value row
    alignas (16) float rows[rowCount][lanes::voices] {};

    // A voice whose last computation left its smoothers and glide as they were gives the
    // same values again while its inputs stay as they were: that computation is skipped
    // and its lanes above keep their values. Inputs are compared by their bits.
    int settled = 0;        // one bit per voice: its state stood still last time it was computed
    int settledAudible = 0; // the amplitude envelope bit it was computed with
    uint32_t settledVersion[lanes::voices] {}; // the voice's input count it was computed with
    // The inputs that can move at every sample, as last seen: note bend target,
    // master bend, pressure and channel pressure (the last two while pressure is used).
    enum { noteBendMoving, masterBendMoving, pressureMoving, channelPressureMoving, movingCount };
    uint32_t moving[movingCount][lanes::voices] {};
    // The settings' mirrors and the LFO's contributions as last seen.
    static constexpr int paramsCapacity = (int) sizeof (ParamMirrors);
    alignas (16) unsigned char paramsSeen[paramsCapacity] {};
    lanes::f4 lfoDepth {}, lfoFilterDepth {}; // factors of the LFO's terms from the mirrors last seen
    lanes::f4 shared {};
    bool sharedSeen = false; // the two above hold what the voices' last computations read
    // A standing voice whose envelopes have nothing to do for a while (no tick, no delayed
    // value due) and whose note expression rests leaves out its steps altogether: its
    // envelopes count the samples left out and catch up at their next step. It stays so
    // while it stands and what it reads is as it was when it began.
    int coasting = 0; // one bit per voice
    struct Rest
    {
        lanes::i4 glide, targets;                   // the note state's bend glide and targets, by their bits
        uint32_t timbre, pressure, channelPressure; // bits
    } rest[lanes::voices] {};
    bool skipSettled = true; // false: every voice that runs is computed (tests compare the two)
    uint64_t skipped = 0;    // computations skipped, for tests and benches
};

/** One of the twelve voices: pitch and modulation control, two oscillator
    sections with unison stacks at 2x, the voice filter at 4x, the amplifier
    and the control-rate envelopes. Audio thread only, except the flags that
    the voice manager writes (also on the audio thread). */
class SynthVoice
{
public:
    SynthVoice (ParamHelper& params, int voiceIndex, bool = false);

    void setSampleRate (float rate);

    /** Starts or re-pitches the voice. */
    void setNoteOn (int channel, int note, bool retrigger, float velocity, int key) noexcept;

    /** Adds one host sample into left and right; false when the idle skip left the voice untouched. */
    bool process (float& left, float& right) noexcept;

    /** The control part of one host sample (idle skip, envelopes, pitch, mixer, filter
        control, amplifier gain); false when the idle skip left the voice untouched. */
    bool prepare (VoiceControl& control) noexcept;

    /** prepare() for twelve voices at once: the per-voice steps run voice by voice, the
        arithmetic in lanes, each lane giving what prepare() gives. All voices share `params`.
        Returns one bit per voice that ran (the others are left untouched). */
    static int prepareLanes (SynthVoice* const* voices, VoiceControlLanes& control) noexcept;

    /** The lane of the one voice that coasts while every other voice is dormant, where
        prepareLanes() would let it coast on while the LFO's terms and its envelopes allow
        (coastAhead() looks at those, sample by sample); -1 otherwise. What it reads from other
        threads (settings' mirrors, calibration) is looked at here, once for those samples. */
    static int loneCoaster (SynthVoice* const* voices, VoiceControlLanes& control) noexcept;
    /** prepareLanes() over up to `n` samples after loneCoaster() gave `lane`, the LFO's output
        and delay gain at sample i being lfoOut[i - 1] and lfoGain[i - 1] (at the first, the
        LFO's own): how many of them let the voice coast on, from the first (prepareLanes()'s
        work for those is done; it must run at the next). */
    static int coastAhead (SynthVoice* const* voices, VoiceControlLanes& control, int lane, int n, const float* lfoOut,
                           const float* lfoGain) noexcept;

    /** Oscillator sections in lane order: dcoA, unisonA[0..5], dcoB, unisonB[0..5]. */
    static constexpr int sectionCount = 14;
    /** Set when the voice's sections run in lanes: note starts and unison phases go there too. */
    void attachLanes (DcoLanes* sections, int laneIndex) noexcept
    {
        laneSections = sections;
        lane = laneIndex;
    }

    void processDco (Dco& section, std::vector<std::unique_ptr<Dco>>& unison, float& out0, float& out1,
                     float pitch1, float pitch2, float mix1, float mix2, float direction, float spread) noexcept;

    /** Past the idle skip's settling: until its next note, prepare() leaves the voice untouched. */
    bool isDormant() const noexcept
    {
        return idleCount >= idleLimit && envelopes.envelope1.isFinished() && envelopes.envelope2.isFinished();
    }
    /** What prepare() leaves of a dormant voice after any number of samples. */
    void stayDormant() noexcept { idleCount = idleLimit; }
    /** Restarts the idle count; the only way, besides a note start or a rate change, out of dormancy. */
    void wake() noexcept
    {
        idleCount = 0;
        ++params.voiceWakeups;
    }

    /** The amplitude envelope has finished (the voice is free for allocation). */
    bool isFree() const noexcept;
    /** Key down, or held by the hold pedal before the release stage. */
    bool isSounding() const noexcept
    {
        return gate || (sustained && envelopes.gateEnvelope.state < EnvelopeControlRate::releaseState);
    }

    bool gate = false;      // voice manager (audio thread)
    bool sustained = false; // voice manager (audio thread)
    float sampleRate = 44100.0f;
    std::unique_ptr<FilterHandler> filterHandler;

    struct Portamento
    {
        float rateFactor = 1.0f;
        float glided = 60.0f;
        float lastTime = -1.0f;
        float coefficient = 0.0f;
    };
    std::unique_ptr<Portamento> portamento;

    std::unique_ptr<Dco> dcoA;
    std::vector<std::unique_ptr<Dco>> unisonA;
    std::unique_ptr<Dco> dcoB;
    std::vector<std::unique_ptr<Dco>> unisonB;

    ControlSmoother cutoffSmoother { 1000.0f };
    ControlSmoother pressureSmoother { 4.0f };
    ControlSmoother velocitySmoother { 10.0f };
    ControlSmoother bendSmoother { 1000.0f };
    ControlSmoother noteBendSmoother { 1000.0f };
    ControlSmoother vcfEnvSmoother { 100.0f };
    ControlSmoother dcoEnvSmoother { 1.0f };
    ControlSmoother mixerEnvSmoother { 12.0f };
    ControlSmoother vcaEnvSmoother { 12.0f };

    EnvelopeProcessor envelopes;

    float notePitch = 60.0f;
    float velocity = 0.0f;
    float pitchScale = 1.0f;
    ParamHelper& params;
    VoiceTuning* tuning = nullptr;
    VoiceTuning::Values calibration;                     // audio thread: the voice's whole copy of its record
    std::uint32_t calibrationSeen = VoiceTuning::unread; // audio thread: the record's sequence at that copy
    bool resetSmoothers = false;
    int channel = 1;
    int key = 60;
    float env1KeyFollow = 0.0f;
    float env2KeyFollow = 0.0f;
    float keyFollowScale = 0.007874016f;
    MpeNoteState* mpeNote = nullptr;
    int idleLimit = 0;
    int idleCount = 0;
    int idleStride = 12;
    int note = 60;
    float channelPressure = 0.0f; // voice manager (audio thread)
    int32_t phaseSeed = 12;

private:
    /** The settings that each voice's steps below read, read once for many voices. */
    struct StepSettings
    {
        bool gateAmp = true;       // the amplitude envelope is the gate envelope
        bool mts = false;          // notes are retuned by the tuning client
        bool mpeExpression = false; // pressure comes from the MPE note state
        float crossfade = 0.0f;    // the MPE timbre share of that pressure
    };
    StepSettings stepSettings() const noexcept;

    /** After a voice stood in `c`: lets it coast from the next sample on where it may. */
    static void startCoasting (SynthVoice& v, int lane, VoiceControlLanes& c, const StepSettings& s,
                               bool pressureUsed) noexcept;
    /** One sample of the coasting voices: the bits of those that still coast (their steps left out). */
    static bool readsAsItWas (const SynthVoice& v, int lane, const VoiceControlLanes& c, bool pressureUsed) noexcept;
    static int keepCoasting (SynthVoice* const* voices, VoiceControlLanes& c, const StepSettings& s,
                             bool pressureUsed) noexcept;

    // prepareLanes()'s steps, in the order it takes them.
    struct LaneSettings;
    static bool startLane (SynthVoice& v, int lane, VoiceControlLanes& c, const StepSettings& steps,
                           bool& vcaActive) noexcept;
    static bool laneStands (SynthVoice& v, int lane, VoiceControlLanes& c, const StepSettings& steps,
                            bool pressureUsed, bool vcaActive, float& bendTarget, float& pressure) noexcept;
    static void prepareAlone (SynthVoice& v, int lane, VoiceControlLanes& c, bool vcaActive, float bendTarget,
                              float pressure) noexcept;
    static void standOrComputeAlone (SynthVoice& v, int lane, VoiceControlLanes& c, const StepSettings& steps,
                                     bool pressureUsed, bool vcaActive) noexcept;
    static void watchLaneSettings (const ParamHelper& p, const LaneSettings& s, VoiceControlLanes& c) noexcept;
    static bool gatherLane (SynthVoice& v, int lane, VoiceControlLanes& c, const LaneSettings& s,
                            const StepSettings& steps, bool pressureUsed) noexcept;
    static void computeLanes (SynthVoice* const* voices, VoiceControlLanes& c, const ParamHelper& p, bool glide,
                              int gathered, int computing, int reset, int audible) noexcept;

    /** Idle skip, MPE advance and envelopes; false when the idle skip left the voice untouched. */
    bool stepEnvelopes (bool& vcaActive, const StepSettings& s) noexcept;
    /** The rest of prepare() after stepEnvelopes(), given the note bend's target and expressionPressure(). */
    void finishControl (VoiceControl& control, bool vcaActive, float noteBendTarget, float pressure) noexcept;
    float noteBendTarget (const StepSettings& s) const noexcept
    {
        return (s.mts ? mtsRetuning (note) : 0.0f) + mpeNote->noteBend;
    }
    MpeNoteState* noteStateFor (int k) noexcept;
    float cutoffBaseTarget (float pressure) const noexcept;
    float expressionPressure (const StepSettings& s) const noexcept
    {
        if (s.mpeExpression)
            return mpeNote->pressure + (mpeNote->timbre - mpeNote->pressure) * s.crossfade;
        return channelPressure;
    }
    float mtsRetuning (int n) const noexcept { return (float) MTS_RetuningInSemitones (params.mtsClient, n); }
    bool ampEnvelopeActive (bool gateAmp) const noexcept
    {
        return ! (gateAmp ? envelopes.gateEnvelope : envelopes.envelope2).isFinished();
    }

    // Curve entries for the note's velocity, by dynamics setting (others count as OFF),
    // and the amplifier's velocity gains (entry / 255); renewed where the velocity is set.
    static int curveIndex (int dynamics) noexcept { return (unsigned) dynamics < 4u ? dynamics : 0; }
    float curveOf (int dynamics) const noexcept { return velocityCurves[curveIndex (dynamics)]; }
    void updateVelocityCurves() noexcept;
    float curvesVelocity = -1.0f;
    float velocityCurves[4] {}, velocityGains[4] {};

    // Counts changes of the inputs that the lanes gather only when they move (a note,
    // the velocity curves, the calibration copy, the envelope outputs, the cached
    // level, resonance power and glide coefficient). Audio thread only.
    std::uint32_t inputsVersion = 1;
    float levelInput = -1.0f, levelGain = 0.0f; // the amplifier level for that "VcfVcaLevel"
    float cachedResonanceInput = -1.0f, cachedResonancePow = 0.0f;
    DcoLanes* laneSections = nullptr;
    int lane = 0;
    MpeNoteState restingNoteState; // used while no MPE processor is linked
};
