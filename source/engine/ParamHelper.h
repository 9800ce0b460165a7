#pragma once

#include "engine/voice/BlepTables.h"
#include "engine/ChordMemory.h"
#include "engine/EqSetting.h"
#include "engine/KivMicrotuning.h"
#include "engine/LfoHandler.h"
#include "engine/ParamMirrors.h"
#include "engine/VcoPitchInstability.h"
#include "engine/VoiceTuningSet.h"
#include "platform/mts/MtsEspClient.h"
#include "engine/shared/MpeNoteState.h"

#include <atomic>
#include <memory>


/** The engine's shared state: parameters in engine units, state shared by the
    voices, the tables, the calibration records and the switches set by the
    editor, the options menu and the state loader.

    Threading: nothing here is locked. Parameter mirrors (and the LFO's
    controls) are written only by SynthEngine::applyParameterChanges on the
    audio thread and read there. Fields marked "audio thread" are never
    touched elsewhere; fields marked "message thread" are written there and
    read by the audio thread as plain values. */
class ParamHelper : public ParamMirrors
{
public:
    ParamHelper();
    ~ParamHelper();

    // Shared timing and owned objects
    float tempo = 120.0f; // audio thread (from the host position)
    std::unique_ptr<VoiceTuningSet> voiceTunings;
    bool sysexEnabled = false; // audio thread
    std::unique_ptr<LfoHandler> lfo; // audio thread only
    VcoPitchInstability pitchInstability; // audio thread only
    float drift = 0.0f;                   // audio thread only

    bool roundRobin = false;
    bool eqOn = false;
    bool fxPanelShown = false; // message thread (editor)
    // Switches of the calibration dialog and the options menu: written on the
    // message thread, read by loads on any thread. Atomics out of the
    // mirrors, whose bytes the voices compare while these change.
    std::atomic<bool> calibrationOpen { false };
    std::atomic<bool> sysexLock { false };

    // Tuning, chord memory and tables
    KivMicrotuning microtuning; // message thread writes (import, menu, state loader)
    // The parameter listener writes on the thread that changes it (the menus
    // read it right after); voices and the editor's status line read.
    std::atomic<bool> mtsEnabled { false };
    // The processor's MTS-ESP client, set once after construction; null (no
    // master) without one.
    const MtsEspClient* mtsClient = nullptr;

    // Chord memory: see ChordMemory for its threads.
    ChordMemory chordMemory;

    // The MPE instrument's note records (128, by key) and settings, the
    // processor's: set once after construction, null without.
    MpeNoteState* mpeNotes = nullptr;
    const MpeSettings* mpeSettings = nullptr;
    std::unique_ptr<BlepTables> blepTables;  // read-only after construction

    // The six output EQ bands: the editor and the state loader write them on the
    // message thread and raise each band's dirty flag; the EQ takes it on the audio thread.
    juce::Array<EqSetting> eqBands;

    // Running count of engine samples (audio thread only): lets per-note MPE
    // smoothing advance once per sample however many voices play the key.
    uint64_t sampleCount = 0;
    // Events that can wake a dormant voice (note starts, rate changes, resets), counted so that
    // the voice lanes know when to look at their dormant voices again. Audio thread (and the
    // host's preparation, which never overlaps processing).
    uint32_t voiceWakeups = 0;
    // Set by the voice lanes for the sample they compute (audio thread): DCO 2
    // of every sounding voice is unheard, so the oscillator lanes rest it.
    bool dco2Unheard = false;

    JUCE_DECLARE_NON_COPYABLE (ParamHelper)
};
