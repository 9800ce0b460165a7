#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <unordered_map>

#include "engine/ArpSeqController.h"
#include "engine/ChorusEngine.h"
#include "engine/KivFadeOutAndIn.h"
#include "engine/OnePoleFilter.h"
#include "engine/OnePoleSmoother.h"
#include "engine/IKivEngineHost.h"
#include "engine/ParamHelper.h"
#include "engine/VoiceManager.h"
#include "engine/shared/KivMpeInterface.h"
#include "engine/shared/ParamIds.h"

/** The sound engine. Its host binds each parameter's real value and marks
    the ones that change; the audio thread maps them into engine units through
    one handler row each, at a block's start and after each event. It renders
    a stereo span in two steps, the voices (with arpeggiator, LFO and drift,
    renderVoices) and then the stages after them (high-pass stage, fade,
    chorus, volume, meters: finish), or zeros while nothing sounds (rest), and
    routes notes to the arpeggiator or the voices. */
class SynthEngine : public KivMpeInterface
{
public:
    explicit SynthEngine (IKivEngineHost& host);
    ~SynthEngine() override;

    // Notes (audio thread) -----------------------------------------------------
    void setNoteOn (int channel, int note, float velocity) override;
    void setNoteOff (int note) override;
    bool isMono() override { return false; }

    /** Construction, before any other thread runs: the engine reads `realValue`
        (the real value the host side keeps, which outlives the engine) for the
        parameter `id`, if it has a handler for it. Rows are applied in the
        order they were bound. */
    void bindParameter (const juce::String& id, const std::atomic<float>& realValue);

    /** Any thread that changes a parameter (the processor's listener);
        `newValue` is the real value. One lookup finds the parameter's row,
        which is marked for the audio thread (never allocates or locks), or run
        at once for the MTS-ESP switch, an atomic that menus read right after. */
    void parameterChanged (const juce::String& parameterID, float newValue);

    /** Audio thread, at the start of each block and after each event (and
        construction): runs the handlers of the rows marked since, with their
        values as they are now. Only here are the mirrors written, so their
        reads on the audio thread are race-free. */
    void applyParameterChanges() noexcept;

    using ParameterHandler = void (*) (SynthEngine&, float);

    /** Audio thread: one stereo sample into *left and *right (renderVoices, then finish on it). */
    void process (float* left, float* right) noexcept;

    /** Audio thread: the part of process() that the next sample's voices
        depend on (arpeggiator, voices, LFO, drift); the voices' pair waits in
        *left, *right for finish(). */
    void renderVoices (float* left, float* right) noexcept { renderVoices (left, right, 1); }

    /** Audio thread: renderVoices() on up to `n` samples in turn (no event may
        fall among them), stopping after a sample once voicesMayRest() holds;
        returns the number rendered (at least one). The same bits as one by
        one: the voices' filters and amplifiers run over the span at its end. */
    int renderVoices (float* left, float* right, int n) noexcept;

    /** Audio thread: the rest of process() (high-pass stage, fade, chorus,
        volume, meters) over `n` pairs that renderVoices() left, in order.
        Parameters are read once per call: the caller finishes before events
        that could change them. */
    void finish (float* left, float* right, int n) noexcept;

    /** Audio thread: a block of `n` samples into `left` and `right`. `events`
        tells where its next event lies (`int nextEventAt()`, `n` or more for
        none) and dispatches the events due at a sample (`void dispatchUpTo
        (int sample)`). The voices run up to the next event or until they may
        rest; the stages after them run over the samples between events (an
        event may change their parameters) and before a rest (which starts from
        their state). */
    template <typename Events>
    void renderBlock (float* left, float* right, int n, Events& events)
    {
        int unfinished = 0;
        const auto finishUpTo = [&] (int end)
        {
            if (end > unfinished)
                finish (left + unfinished, right + unfinished, end - unfinished);
            unfinished = end;
        };
        for (int i = 0; i < n;)
        {
            if (events.nextEventAt() <= i)
                finishUpTo (i);
            events.dispatchUpTo (i);
            // Up to the next event nothing can wake a resting engine.
            const int quietEnd = std::min (n, events.nextEventAt());
            if (quietEnd - i > 1 && voicesMayRest())
            {
                finishUpTo (i);
                if (canRest())
                {
                    rest (left + i, right + i, quietEnd - i);
                    i = quietEnd;
                    unfinished = i;
                    continue;
                }
            }
            i += renderVoices (left + i, right + i, quietEnd - i);
        }
        finishUpTo (n);
    }

    /** The voices' side of canRest(), which needs no finished samples. While
        finished voices still settle this is false, so that they render in long
        spans rather than sample by sample. */
    bool voicesMayRest() const noexcept
    {
        if (! allowRest || voiceManager->anyVoiceActive || arpeggiator->on)
            return false;
        for (const auto& voice : voiceManager->voices)
            if (! voice->isDormant())
                return false;
        return true;
    }

    /** Audio thread: whether rest() may stand in for process() until the next note
        event: no voice runs, the arpeggiator is off and every stage after the
        voices holds zero, so that silence comes out. */
    bool canRest() const noexcept;

    /** Audio thread: `n` samples of process() while canRest() holds and no note
        event comes: zeros out, and the state that keeps time (LFO, drift, chorus
        sweeps, volume smoother, meters, sample count) moves exactly as there. */
    void rest (float* left, float* right, int n) noexcept;

    /** Audio thread: the four-position high-pass stage ("BASS BOOST", "OFF", "HP 1", "HP 2") on one sample. */
    void processHighPassStage (float& left, float& right) noexcept;
    /** Audio thread: processHighPassStage on `n` pairs, the position read once. */
    void highPassStageBlock (float* left, float* right, int n) noexcept;

    /** Audio thread, block start: the host's transport plays at `tempo`, at
        `quarterNotes`; the synced LFO takes its phase from there, and the
        arpeggiator synced to the host its step (where the host gives a time
        signature). */
    void followPlayingHost (float tempo, double quarterNotes, bool hasTimeSignature) noexcept;

    /** Audio thread, block start: the host's transport stands, at `tempo`
        (120 where it gives none). */
    void followStoppedHost (float tempo) noexcept;

    /** Audio thread (block start on a rate change) and construction. */
    void setSampleRate (float sampleRate);

    /** Releases every voice at the next sample (any thread). */
    void releaseAllVoices() { voiceManager->allNotesOff(); }

    /** Audio thread, block start: a reset of the voices asked for since
        (construction, voice count or mode changes) happens here, so that it
        cannot swallow a note at the block's first sample. */
    void resetVoicesIfRequested() noexcept { voiceManager->safeResetByAudioThread(); }

    /** Silences every voice and resets the arpeggiator (all sound off, the
        host's release of resources). */
    void resetAllVoices() noexcept;

    /** Audio thread, block start after a state load: the voices look at their settings again. */
    void wakeVoices() noexcept;

    /** Audio thread: polyphonic pressure (0 to 1) for the newest voice on `note`,
        or for the one voice in a mono mode. */
    void setKeyPressure (int note, float pressure) noexcept;

    /** Audio thread: channel pressure (0 to 1) for the voices playing on `channel`. */
    void setChannelPressure (int channel, float pressure) noexcept { voiceManager->setChannelPressureValue (channel, pressure); }

    /** Audio thread, or before the first block: the pitch wheel (0 to 1, 0.5
        at rest) at once, ahead of its parameter's row. */
    void setPitchWheel (float normalised) noexcept { paramHelper.pitchWheel = 2.0f * normalised - 1.0f; }

    /** Message thread, before values jump (a preset load): while a voice
        sounds, mutes the output and fades it back in. */
    void fadeOverJumpIfSounding() noexcept
    {
        if (voiceManager->anyVoiceActive)
            fade->arm();
    }

    // What the processor shares with the engine ------------------------------
    /** Construction, before any other thread runs: the MTS-ESP client and the
        MPE processor's per-note records (128) and settings, all of which
        outlive the engine. */
    void connect (const MtsEspClient* mts, MpeNoteState* mpeNotes, const MpeSettings* mpeSettings) noexcept
    {
        paramHelper.mtsClient = mts;
        paramHelper.mpeNotes = mpeNotes;
        paramHelper.mpeSettings = mpeSettings;
    }

    /** The tuning table, its lock and its name (see KivMicrotuning for who writes what). */
    KivMicrotuning& getMicrotuning() noexcept { return paramHelper.microtuning; }
    /** The voices' calibration records and their lock. */
    VoiceTuningSet& getVoiceTunings() noexcept { return *paramHelper.voiceTunings; }
    /** The chord memory: its switch, the recording and the chord. */
    ChordMemory& getChordMemory() noexcept { return paramHelper.chordMemory; }
    /** The EQ's bands: the EQ renders them, the editor and the state loader edit them. */
    juce::Array<EqSetting>& getEqBands() noexcept { return paramHelper.eqBands; }

    // The options menu's and the editor's switches (message thread writes; the
    // audio thread and the state loader read them).
    bool isSysexLocked() const noexcept { return paramHelper.sysexLock.load(); }
    void setSysexLocked (bool locked) noexcept { paramHelper.sysexLock = locked; }
    bool isMtsEnabled() const noexcept { return paramHelper.mtsEnabled.load(); }
    bool isFxPanelShown() const noexcept { return paramHelper.fxPanelShown; }
    void setFxPanelShown (bool shown) noexcept { paramHelper.fxPanelShown = shown; }
    void setCalibrationOpen (bool open) noexcept { paramHelper.calibrationOpen = open; }

    // The engine's copies of the processor's switches (audio thread only).
    bool isSysexEnabled() const noexcept { return paramHelper.sysexEnabled; }
    bool isEqOn() const noexcept { return paramHelper.eqOn; }

    // Audio thread writes (relaxed stores once a sample); the editor polls with
    // relaxed loads and may see a value one sample old.
    float getPeakLeft() const noexcept { return peakLeft.load (std::memory_order_relaxed); }
    float getPeakRight() const noexcept { return peakRight.load (std::memory_order_relaxed); }

    /** Tests and benches, before rendering: false runs every sample (no
        resting, no skipping of settling voices' quiet samples). */
    void setRestAllowed (bool allowed) noexcept { allowRest = allowed; }

    /** Tests and benches look inside through this (tests/SynthEngineInternals.h). */
    friend struct SynthEngineInternals;

private:
    struct Handlers; // each parameter's mapping into engine units

    // Members, in construction order (released in the reverse) ---------------
    ParamHelper paramHelper;
    std::unique_ptr<VoiceManager> voiceManager;
    std::unique_ptr<OnePoleSmoother> volumeSmoother;
    std::unique_ptr<ChorusEngine> chorus;
    std::unique_ptr<KivFadeOutAndIn> fade;
    std::unique_ptr<OnePoleFilter> highPass, lowPass;
    std::unique_ptr<ArpSeqController<SynthVoice>> arpeggiator;

    IKivEngineHost& host;

    // Audio thread writes (relaxed stores once a sample); the editor polls with
    // relaxed loads (getPeakLeft, getPeakRight).
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    float meterDecay = 0.999998987f;          // audio thread only
    bool allowRest = true;                    // set before rendering (setRestAllowed)

    struct BoundRow
    {
        ParameterHandler apply = nullptr;
        const std::atomic<float>* value = nullptr;
        bool onListenerThread = false;
    };
    static constexpr int maxBoundRows = 128;
    std::array<BoundRow, maxBoundRows> bound {};        // filled at construction, read only after
    int boundRows = 0;
    std::unordered_map<juce::String, int> rowOf;         // built at construction, read only after
    std::array<std::atomic<uint64_t>, maxBoundRows / 64> dirtyRows {}; // listeners raise bits, the audio thread takes them
    void updateHighPassCutoff (float cutoffHz, float piCutoff) noexcept;
    /** Sets the high pass's cutoff for a position (0 to 3); false for any other
        position, which has no high-pass stage. */
    bool followHighPassPosition (int position) noexcept;
};
