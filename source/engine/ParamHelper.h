#pragma once

#include "BlepTables.h"
#include "ChordMemory.h"
#include "EqSetting.h"
#include "KivMicrotuning.h"
#include "LfoHandler.h"
#include "VcoPitchInstability.h"
#include "VoiceTuningSet.h"
#include "../core/KivDirectMidiOutput.h"
#include "../core/ScopeFifo.h"
#include "mts/MtsEspClient.h"

#include <atomic>
#include <memory>

class KivMpeProcessor;

/** The engine's shared state: parameters in engine units, state shared by the
    voices, the tables, the calibration records and the switches set by the
    editor, the options menu and the state loader.

    Threading: nothing here is locked. Parameter mirrors are written only by
    SynthEngine::parameterChanged on whichever thread changes a parameter and
    read by the audio thread as plain values once per sample or note (a stale
    value for one sample is harmless). Fields marked "audio thread" are never
    touched elsewhere; fields marked "message thread" are written there and
    read by the audio thread as plain values. */
class ParamHelper
{
public:
    ParamHelper();
    ~ParamHelper();

    /** One set of envelope settings in engine units. */
    struct EnvelopeSettings
    {
        double attack = 0.0, attack2 = 0.0, decay = 0.0, sustain = 1.0, release = 0.0;
        float keyFollow = 0.0f;
    };

    // Shared timing and owned objects
    float tempo = 120.0f; // audio thread (from the host position)
    std::unique_ptr<VoiceTuningSet> voiceTunings;
    std::unique_ptr<KivDirectMidiOutput> directMidiOutput = std::make_unique<KivDirectMidiOutput>();
    std::unique_ptr<ScopeFifo> scopeFifo = std::make_unique<ScopeFifo>(); // left output for the scope
    bool sysexEnabled = false;
    std::unique_ptr<LfoHandler> lfo; // audio thread steps it; the listener sets its controls
    VcoPitchInstability pitchInstability; // audio thread only
    float drift = 0.0f;                   // audio thread only

    // Parameter mirrors (listener writes, audio thread reads). The voices'
    // control part tells whether any moved by comparing the bytes from
    // pitchWheel to aftertouchIntensity: a mirror it reads belongs between them.
    float pitchWheel = 0.0f;
    float bendRange = 0.0f;
    float modulationWheel = 0.0f;
    bool calibrationOpen = false; // message thread (editor)
    float volume = 0.5f;
    bool mpeEnabled = false;
    bool fxLock = false;
    bool sysexLock = false; // message thread (options menu)
    bool arpOn = false;
    float octave = 0.0f;
    float fineTune = 0.0f;
    bool portamentoOffWhenNotOverlap = false;
    float modWheelDcoLfo = 0.0f, modWheelVcfRange = 0.0f, modWheelVcfLfo = 0.0f;
    bool portamentoOn = false;
    float portamentoTime = 0.0f;
    float dco1Range = 0.0f;
    int dco1Waveform = 3;
    float dco1Tune = 0.0f, dco1Lfo = 0.0f, dco1Env = 0.0f;
    float dco2Range = 0.0f;
    int dco2Waveform = 3;
    int dco2CrossMod = 0;
    float dco2Tune = 0.0f, dco2FineTune = 0.0f, dco2Lfo = 0.0f, dco2Env = 0.0f;
    int dcoDynamics = 0, dcoEnvMode = 3;
    float mixerDco1 = 0.7f, mixerDco2 = 0.7f;
    int mixerEnvMode = 3;
    int mixerDynamics = 0;
    float mixerEnv = 0.0f;
    int hpfCutoff = 1;
    float vcfCutoff = 1.0f, vcfResonance = 0.0f, vcfLfo = 0.0f, vcfEnv = 0.0f, vcfKeyFollow = 0.0f;
    int vcfDynamics = 0;
    int vcfEnvMode = 3;
    EnvelopeSettings env1, env2;
    int vcaEnvMode = 0;
    float vcaLevel = 1.0f;
    int vcaDynamics = 0;
    int assignMode = 0;
    int chorusMode = 0;
    bool vcfResoBoost = false;
    float unisonDetune = 0.3f, unisonSpread = 0.0f;
    int aftertouchSelect = 0;
    float aftertouchIntensity = 1.0f;
    bool roundRobin = false;
    bool eqOn = false;
    bool fxPanelShown = false; // message thread (editor)

    // Tuning, chord memory and tables
    KivMicrotuning microtuning; // message thread writes (import, menu, state loader)
    // The parameter listener writes (audio or message thread); voices and the
    // editor's status line read.
    std::atomic<bool> mtsEnabled { false };
    // Registered for the whole life of the shared state; answers "no master"
    // without the library. Read-only after construction.
    std::unique_ptr<MtsEspClient> mtsClient = std::make_unique<MtsEspClient>();

    // Chord memory: see ChordMemory for its threads.
    ChordMemory chordMemory;

    KivMpeProcessor* mpeProcessor = nullptr; // set once by the processor after construction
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

    JUCE_DECLARE_NON_COPYABLE (ParamHelper)
};
