/*
 * Declares the parameter ID strings, the two counts, the text styles and the row type that
 * ParamIds.cpp uses to describe each host parameter and internal control. The IDs are juce::String
 * objects defined once, and every row refers to one of them by reference, so each row stays bound
 * to that single global string. The counts size both row arrays. Adding or removing a parameter
 * means changing its extern, its definition, its row and the matching count together.
 */
#pragma once

#include <juce_core/juce_core.h>

// Parameter IDs. They are stored in presets, SysEx tables and the MIDI-learn map:
// never rename one.

// Host-visible parameters, in host order.
extern const juce::String paramVolume;
extern const juce::String paramFineTune;
extern const juce::String paramRoundRobinMode;
extern const juce::String paramOctave;
extern const juce::String paramNumberOfVoices;
extern const juce::String paramDco1Range;
extern const juce::String paramDco1Waveform;
extern const juce::String paramDco1Tune;
extern const juce::String paramDco1Lfo;
extern const juce::String paramDco1Env;
extern const juce::String paramDco2Range;
extern const juce::String paramDco2Waveform;
extern const juce::String paramDco2CrossMod;
extern const juce::String paramDco2Tune;
extern const juce::String paramDco2FineTune;
extern const juce::String paramDco2Lfo;
extern const juce::String paramDco2Env;
extern const juce::String paramUndefined1;
extern const juce::String paramUndefined2;
extern const juce::String paramUndefined3;
extern const juce::String paramDcoDynamics;
extern const juce::String paramDcoEnvMode;
extern const juce::String paramMixerDco1;
extern const juce::String paramMixerDco2;
extern const juce::String paramMixerEnv;
extern const juce::String paramMixerDynamics;
extern const juce::String paramMixerEnvMode;
extern const juce::String paramHpfCutoff;
extern const juce::String paramVcfCutoff;
extern const juce::String paramVcfResonance;
extern const juce::String paramVcfLfo;
extern const juce::String paramVcfEnv;
extern const juce::String paramVcfKeyFollow;
extern const juce::String paramVcfDynamics;
extern const juce::String paramVcfEnvMode;
extern const juce::String paramVcaLevel;
extern const juce::String paramVcaDynamics;
extern const juce::String paramChorusMode;
extern const juce::String paramLfoWaveform;
extern const juce::String paramLfoDelayTime;
extern const juce::String paramLfoRate;
extern const juce::String paramEnv1Attack;
extern const juce::String paramEnv1Decay;
extern const juce::String paramEnv1Sustain;
extern const juce::String paramEnv1Release;
extern const juce::String paramEnv1KeyFollow;
extern const juce::String paramEnv2Attack;
extern const juce::String paramEnv2Decay;
extern const juce::String paramEnv2Sustain;
extern const juce::String paramEnv2Release;
extern const juce::String paramEnv2KeyFollow;
extern const juce::String paramUndefined4;
extern const juce::String paramVcaEnvMode;
extern const juce::String paramBendRange;
extern const juce::String paramPortamentoTime;
extern const juce::String paramPortamentoOn;
extern const juce::String paramAssignModeSelect;
extern const juce::String paramAftertouchSelect;
extern const juce::String paramBendLfoDepth;
extern const juce::String paramUnisonDetune;
extern const juce::String paramToneNumber;
extern const juce::String paramBankNumber;
extern const juce::String paramAftertouchIntensity;
extern const juce::String paramUnisonoSpread;
extern const juce::String paramLfoInv;
extern const juce::String paramLfoTrigger;
extern const juce::String paramLfoSync;
extern const juce::String paramModWheelVcfRange;
extern const juce::String paramModWheelDcoLfo;
extern const juce::String paramModWheelVcfLfo;
extern const juce::String paramVcfResoBoost;
extern const juce::String paramPortamentoOffWhenNotOverlap;
extern const juce::String paramMtsEnabled;
extern const juce::String paramMpeEnabled;
extern const juce::String paramSysexEnabled;
extern const juce::String paramArpRate;
extern const juce::String paramArpRange;
extern const juce::String paramArpMode;
extern const juce::String paramArpSyncMode;
extern const juce::String paramReverbOn;
extern const juce::String paramReverbDryWet;
extern const juce::String paramReverbSize;
extern const juce::String paramReverbDelay;
extern const juce::String paramReverbTone;
extern const juce::String paramDelayOn;
extern const juce::String paramDelayDryWet;
extern const juce::String paramDelayTime;
extern const juce::String paramDelaySync;
extern const juce::String paramDelaySpread;
extern const juce::String paramDelayTone;
extern const juce::String paramDelayFeedback;
extern const juce::String paramEqOn;

// Internal controls (not visible to the host).
extern const juce::String paramPitchWheel;
extern const juce::String paramModulationWheel;
extern const juce::String paramHold;
extern const juce::String paramPresetUp;
extern const juce::String paramPresetDown;
extern const juce::String paramFxLock;
extern const juce::String paramMidiLearn;
extern const juce::String paramMidiClear;
extern const juce::String paramMidiLock;

// The size of hostParameterRows. A table with a different number of rows fails to compile, because
// the row's reference member cannot be filled by default.
constexpr int numHostParameters = 92;
// The size of internalParameterRows, held to the same rule as the host count.
constexpr int numInternalParameters = 9;

/** How the host's side writes a parameter's value as text (and reads typed text back). */
enum class ParameterText
{
    // Each row names one style, and several styles serve many rows. For example, tenths is used by
    // most continuous depths, and none by switches and by the preset buttons.
    none, tenths, wholeTens, centredHalf, plain, centredTenths, integer, onOff,
    range, dcoWave, crossMod, dynamics, envMode, hpf, lfoWave, vcaEnv, fineTune,
    lfoRate, arpRate, arpRange, arpMode, arpSync, wet, milliseconds, delayTime
};

/** One parameter in real values (range units): what the host's parameter is
    made from, and what a program without the host's side binds the engine to. */
struct ParameterRow
{
    // A reference to one of the global ID strings. Because of this member, a ParameterRow cannot
    // be copy-assigned, only initialized.
    const juce::String& id;
    // The display name, a string literal in the tables, which can differ from the ID text.
    const char* name;
    // True rows all run from 0 to 1, except DCO2 Fine Tune at -0.5 to 0.5. False rows run between
    // whole numbers, such as Octave from -2 to 2.
    bool isFloat;
    // In range units, not normalized: Octave holds -2, 2 and 0, and Tone Number holds 0, 127 and
    // 0. In both tables, each default lies inside its range.
    float minimum, maximum, defaultValue;
    ParameterText text;
};

/** The host parameters, in the order the host lists them. */
extern const ParameterRow hostParameterRows[numHostParameters];
/** The internal controls, in the internal tree's order. */
extern const ParameterRow internalParameterRows[numInternalParameters];
