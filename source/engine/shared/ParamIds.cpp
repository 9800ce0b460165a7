/*
 * Defines the text of every parameter ID and two tables built on them: the host parameters, in the
 * order the host lists them, and the internal controls. Each ParameterRow refers to its ID string
 * by reference and adds a display name, whether the value is continuous, its minimum, maximum and
 * default in range units, and the ParameterText style that writes it as text. The ID strings are
 * defined above the tables in this one file, so they are constructed before the tables are
 * initialized. Each table's size comes from a count in the header. Because a row holds a
 * reference, which cannot be left empty, a table with more or fewer rows than its count does not
 * compile.
 */
#include "engine/shared/ParamIds.h"

// A row takes its ID from the global string and its display name from the table, and the two texts
// can differ; only the ID text is stored. Volume runs from 0 to 1 with its default at 0.5.
const juce::String paramVolume { "Volume" };
// The stored text is Tune, while the row's display name is FineTune, so a lookup by ID must use
// Tune. Its range of 0 to 1 with default 0.5 puts the default at the middle.
const juce::String paramFineTune { "Tune" };
// A switch row: not continuous, 0 to 1, default 0, written with the onOff style.
const juce::String paramRoundRobinMode { "RoundRobin" };
// One of the few rows whose range goes below zero: whole values from -2 to 2, starting at 0.
const juce::String paramOctave { "Octave" };
// Whole values from 0 to 11 with a default of 5, held in the row's own units rather than
// normalized.
const juce::String paramNumberOfVoices { "NumberOfVoices" };
const juce::String paramDco1Range { "Dco1Range" };
const juce::String paramDco1Waveform { "Dco1Waveform" };
// Whole values from -12 to 12, starting at 0; DCO2 Tune has the same range.
const juce::String paramDco1Tune { "Dco1Tune" };
const juce::String paramDco1Lfo { "Dco1Lfo" };
const juce::String paramDco1Env { "Dco1Env" };
const juce::String paramDco2Range { "Dco2Range" };
const juce::String paramDco2Waveform { "Dco2Waveform" };
// Four whole values, 0 to 3, starting at 0, written with the crossMod style.
const juce::String paramDco2CrossMod { "Dco2CrossMod" };
const juce::String paramDco2Tune { "Dco2Tune" };
// The only continuous row whose range goes below zero: -0.5 to 0.5, with the default 0 at its
// middle.
const juce::String paramDco2FineTune { "Dco2FineTune" };
const juce::String paramDco2Lfo { "Dco2Lfo" };
const juce::String paramDco2Env { "Dco2Env" };
// The three Undefined rows still hold places in the host order, each a continuous 0 to 1 value
// starting at 0. Removing one would shift every later host position.
const juce::String paramUndefined1 { "Undefined1" };
const juce::String paramUndefined2 { "Undefined2" };
const juce::String paramUndefined3 { "Undefined3" };
const juce::String paramDcoDynamics { "DcoDynamics" };
// The DCO, mixer and VCF env modes each run from 0 to 3 with default 3, the top of the range.
const juce::String paramDcoEnvMode { "DcoEnvMode" };
const juce::String paramMixerDco1 { "MixerDco1" };
const juce::String paramMixerDco2 { "MixerDco2" };
const juce::String paramMixerEnv { "MixerEnv" };
const juce::String paramMixerDynamics { "MixerDynamics" };
const juce::String paramMixerEnvMode { "MixerEnvMode" };
// Whole values from 0 to 3, starting at 1 rather than at either end.
const juce::String paramHpfCutoff { "HpfCutoff" };
// Starts at 1, the top of its range, as do the continuous VCA Level, AT Amount and both env
// sustain rows.
const juce::String paramVcfCutoff { "VcfCutoff" };
const juce::String paramVcfResonance { "VcfResonance" };
const juce::String paramVcfLfo { "VcfLfo" };
const juce::String paramVcfEnv { "VcfEnv" };
const juce::String paramVcfKeyFollow { "VcfKeyFollow" };
const juce::String paramVcfDynamics { "VcfDynamics" };
const juce::String paramVcfEnvMode { "VcfEnvMode" };
// The stored text is VcfVcaLevel, not the variable's name. Saved data holds that text, so it stays
// as written.
const juce::String paramVcaLevel { "VcfVcaLevel" };
const juce::String paramVcaDynamics { "VcaDynamics" };
// Whole values from 0 to 2, starting at 0.
const juce::String paramChorusMode { "ChorusMode" };
const juce::String paramLfoWaveform { "LfoWaveform" };
const juce::String paramLfoDelayTime { "LfoDelayTime" };
const juce::String paramLfoRate { "LfoRate" };
const juce::String paramEnv1Attack { "Env1Attack" };
const juce::String paramEnv1Decay { "Env1Decay" };
const juce::String paramEnv1Sustain { "Env1Sustain" };
const juce::String paramEnv1Release { "Env1Release" };
// Whole values from 0 to 3 written with the integer style, unlike the continuous env times beside
// it; ENV2 Key Follow matches.
const juce::String paramEnv1KeyFollow { "Env1KeyFollow" };
const juce::String paramEnv2Attack { "Env2Attack" };
const juce::String paramEnv2Decay { "Env2Decay" };
const juce::String paramEnv2Sustain { "Env2Sustain" };
const juce::String paramEnv2Release { "Env2Release" };
const juce::String paramEnv2KeyFollow { "Env2KeyFollow" };
// Unlike Undefined 1 to 3, this one is a whole-valued 0 to 1 row.
const juce::String paramUndefined4 { "Undefined4" };
// The only env mode with two values, 0 to 1, and it has its own vcaEnv style.
const juce::String paramVcaEnvMode { "VcaEnvMode" };
// Whole values from 0 to 12 with default 7.
const juce::String paramBendRange { "BendRange" };
const juce::String paramPortamentoTime { "PortamentoTime" };
const juce::String paramPortamentoOn { "PortamentoOn" };
// Six whole values, 0 to 5; the Arp Mode row uses the same range.
const juce::String paramAssignModeSelect { "AssignModeSelect" };
const juce::String paramAftertouchSelect { "AftertouchSelect" };
const juce::String paramBendLfoDepth { "BendLfoDepth" };
// Continuous from 0 to 1 with default 0.3, written with the centredTenths style.
const juce::String paramUnisonDetune { "UnisonDetune" };
// Tone Number and Bank Number both take whole values from 0 to 127, starting at 0.
const juce::String paramToneNumber { "ToneNumber" };
const juce::String paramBankNumber { "BankNumber" };
const juce::String paramAftertouchIntensity { "AftertouchIntensity" };
const juce::String paramUnisonoSpread { "UnisonoSpread" };
// The stored text is LfoInvert. The three LFO switches here use the none text style.
const juce::String paramLfoInv { "LfoInvert" };
const juce::String paramLfoTrigger { "LfoTrigger" };
const juce::String paramLfoSync { "LfoSync" };
const juce::String paramModWheelVcfRange { "ModWheelVcfRange" };
const juce::String paramModWheelDcoLfo { "ModWheelDcoLfo" };
const juce::String paramModWheelVcfLfo { "ModWheelVcfLfo" };
// From here on every ID text begins with a lower-case letter. juce::String comparison is
// case-sensitive, so the case is part of the ID. This one carries the prefix in its text:
// paramVcfResoBoost.
const juce::String paramVcfResoBoost { "paramVcfResoBoost" };
const juce::String paramPortamentoOffWhenNotOverlap { "portamentoOffWhenNotOverlap" };
// The stored text is mpsEnabled, which differs from the variable name; lookups must use the text.
const juce::String paramMtsEnabled { "mpsEnabled" };
const juce::String paramMpeEnabled { "mpeEnabled" };
const juce::String paramSysexEnabled { "sysexEnabled" };
// Arp Rate is continuous from 0 to 1 starting at 0.5. Arp Range runs from 0 to 3 starting at 1,
// Arp Mode from 0 to 5, and Arp Sync Mode from 0 to 2.
const juce::String paramArpRate { "arprate" };
const juce::String paramArpRange { "arprange" };
const juce::String paramArpMode { "arpmode" };
const juce::String paramArpSyncMode { "arpsyncmode" };
// The reverb rows: a switch, then continuous 0 to 1 controls starting at 0.2 for dry/wet, 0.3 for
// size, 0 for delay and 0.5 for tone.
const juce::String paramReverbOn { "reverbOn" };
const juce::String paramReverbDryWet { "reverbDryWet" };
const juce::String paramReverbSize { "reverbSize" };
const juce::String paramReverbDelay { "reverbDelay" };
const juce::String paramReverbTone { "reverbTone" };
const juce::String paramDelayOn { "delayOn" };
const juce::String paramDelayDryWet { "delayDryWet" };
const juce::String paramDelayTime { "delayTime" };
// The only onOff row that starts at 1; Round Robin and FX Lock start at 0.
const juce::String paramDelaySync { "delaySync" };
const juce::String paramDelaySpread { "delaySpread" };
const juce::String paramDelayTone { "delayTone" };
const juce::String paramDelayFeedback { "delayFeedback" };
// The last host row; the host table must hold exactly numHostParameters rows.
const juce::String paramEqOn { "eqOn" };
// The first internal row: continuous from 0 to 1, starting at the middle, 0.5, with the same
// centredHalf style as the Tune row.
const juce::String paramPitchWheel { "pitchwheel" };
const juce::String paramModulationWheel { "modulationwheel" };
const juce::String paramHold { "hold" };
// Preset up and preset down are continuous 0 to 1 rows starting at 0, with the none text style.
const juce::String paramPresetUp { "presetup" };
const juce::String paramPresetDown { "presetdown" };
// The stored text is paramfxlock, all lower-case; its row is a switch starting at 0.
const juce::String paramFxLock { "paramfxlock" };
const juce::String paramMidiLearn { "midilearn" };
const juce::String paramMidiClear { "midiclear" };
// The last internal control; the internal table must hold exactly numInternalParameters rows.
const juce::String paramMidiLock { "midilock" };

// The host parameters, in the order the host lists them.
const ParameterRow hostParameterRows[numHostParameters] = {
    { paramVolume, "Volume", true, 0, 1, 0.5f, ParameterText::tenths },
    { paramFineTune, "FineTune", true, 0, 1, 0.5f, ParameterText::centredHalf },
    { paramRoundRobinMode, "Round Robin", false, 0, 1, 0, ParameterText::onOff },
    { paramOctave, "Octave", false, -2, 2, 0, ParameterText::integer },
    { paramNumberOfVoices, "Number of Voices", false, 0, 11, 5, ParameterText::wholeTens },
    { paramDco1Range, "DCO1 Range", false, 0, 3, 0, ParameterText::range },
    { paramDco1Waveform, "DCO1 Waveform", false, 0, 3, 3, ParameterText::dcoWave },
    { paramDco1Tune, "DCO1 Tune", false, -12, 12, 0, ParameterText::integer },
    { paramDco1Lfo, "DCO1 LFO Depth", true, 0, 1, 0, ParameterText::tenths },
    { paramDco1Env, "DCO1 Env Depth", true, 0, 1, 0, ParameterText::tenths },
    { paramDco2Range, "DCO2 Range", false, 0, 3, 0, ParameterText::range },
    { paramDco2Waveform, "DCO2 Waveform", false, 0, 3, 3, ParameterText::dcoWave },
    { paramDco2CrossMod, "DCO2 CrossMod", false, 0, 3, 0, ParameterText::crossMod },
    { paramDco2Tune, "DCO2 Tune", false, -12, 12, 0, ParameterText::integer },
    { paramDco2FineTune, "DCO2 Fine Tune", true, -0.5f, 0.5f, 0, ParameterText::fineTune },
    { paramDco2Lfo, "DCO2 LFO Depth", true, 0, 1, 0, ParameterText::tenths },
    { paramDco2Env, "DCO2 ENV Depth", true, 0, 1, 0, ParameterText::tenths },
    { paramUndefined1, "Undefined 1", true, 0, 1, 0, ParameterText::tenths },
    { paramUndefined2, "Undefined 2", true, 0, 1, 0, ParameterText::tenths },
    { paramUndefined3, "Undefined 3", true, 0, 1, 0, ParameterText::tenths },
    { paramDcoDynamics, "DCO Dynamics", false, 0, 3, 0, ParameterText::dynamics },
    { paramDcoEnvMode, "DCO Env Mode", false, 0, 3, 3, ParameterText::envMode },
    { paramMixerDco1, "DCO1 MIX", true, 0, 1, 0.7f, ParameterText::tenths },
    { paramMixerDco2, "DCO2 MIX", true, 0, 1, 0.7f, ParameterText::tenths },
    { paramMixerEnv, "MIX Env Depth", true, 0, 1, 0, ParameterText::tenths },
    { paramMixerDynamics, "MIX Dynamics", false, 0, 3, 0, ParameterText::dynamics },
    { paramMixerEnvMode, "MIX Env Mode", false, 0, 3, 3, ParameterText::envMode },
    { paramHpfCutoff, "HP Cutoff", false, 0, 3, 1, ParameterText::hpf },
    { paramVcfCutoff, "VCF Cutoff", true, 0, 1, 1, ParameterText::tenths },
    { paramVcfResonance, "VCF Resonance", true, 0, 1, 0, ParameterText::tenths },
    { paramVcfLfo, "VCF LFO", true, 0, 1, 0, ParameterText::tenths },
    { paramVcfEnv, "VCF ENV", true, 0, 1, 0, ParameterText::tenths },
    { paramVcfKeyFollow, "VCF Key Follow", true, 0, 1, 0, ParameterText::tenths },
    { paramVcfDynamics, "VCF Dynamics", false, 0, 3, 0, ParameterText::dynamics },
    { paramVcfEnvMode, "VCF Env Mode", false, 0, 3, 3, ParameterText::envMode },
    { paramVcaLevel, "VCA LEVEL", true, 0, 1, 1, ParameterText::tenths },
    { paramVcaDynamics, "VCA Dynamics", false, 0, 3, 0, ParameterText::dynamics },
    { paramChorusMode, "Chorus Mode", false, 0, 2, 0, ParameterText::wholeTens },
    { paramLfoWaveform, "LFO Waveform", false, 0, 2, 2, ParameterText::lfoWave },
    { paramLfoDelayTime, "LFO Delay Time", true, 0, 1, 0, ParameterText::tenths },
    { paramLfoRate, "LFO Rate", true, 0, 1, 0, ParameterText::lfoRate },
    { paramEnv1Attack, "ENV1 Attack", true, 0, 1, 0, ParameterText::tenths },
    { paramEnv1Decay, "ENV1 Decay", true, 0, 1, 0, ParameterText::tenths },
    { paramEnv1Sustain, "ENV1 Sustain", true, 0, 1, 1, ParameterText::tenths },
    { paramEnv1Release, "ENV1 Release", true, 0, 1, 0, ParameterText::tenths },
    { paramEnv1KeyFollow, "ENV1 Key Follow", false, 0, 3, 0, ParameterText::integer },
    { paramEnv2Attack, "ENV2 Attack", true, 0, 1, 0, ParameterText::tenths },
    { paramEnv2Decay, "ENV2 Decay", true, 0, 1, 0, ParameterText::tenths },
    { paramEnv2Sustain, "ENV2 Sustain", true, 0, 1, 1, ParameterText::tenths },
    { paramEnv2Release, "ENV2 Release", true, 0, 1, 0, ParameterText::tenths },
    { paramEnv2KeyFollow, "ENV2 Key Follow", false, 0, 3, 0, ParameterText::integer },
    { paramUndefined4, "Undefined 4", false, 0, 1, 0, ParameterText::wholeTens },
    { paramVcaEnvMode, "VCA Env Mode", false, 0, 1, 0, ParameterText::vcaEnv },
    { paramBendRange, "Bend Range", false, 0, 12, 7, ParameterText::integer },
    { paramPortamentoTime, "Portamento Time", true, 0, 1, 0, ParameterText::tenths },
    { paramPortamentoOn, "Portamento Mode", false, 0, 1, 0, ParameterText::wholeTens },
    { paramAssignModeSelect, "Assign Mode", false, 0, 5, 0, ParameterText::integer },
    { paramAftertouchSelect, "Aftertouch Mode", false, 0, 3, 0, ParameterText::wholeTens },
    { paramBendLfoDepth, "Bend LFO", true, 0, 1, 0, ParameterText::tenths },
    { paramUnisonDetune, "Unison Detune", true, 0, 1, 0.3f, ParameterText::centredTenths },
    { paramToneNumber, "Tone Number", false, 0, 127, 0, ParameterText::wholeTens },
    { paramBankNumber, "Bank Number", false, 0, 127, 0, ParameterText::wholeTens },
    { paramAftertouchIntensity, "AT Amount", true, 0, 1, 1, ParameterText::tenths },
    { paramUnisonoSpread, "Unison Stereo", true, 0, 1, 0, ParameterText::tenths },
    { paramLfoInv, "LFO Invert", false, 0, 1, 0, ParameterText::none },
    { paramLfoTrigger, "LFO Trigger", false, 0, 1, 0, ParameterText::none },
    { paramLfoSync, "LFO Sync", false, 0, 1, 0, ParameterText::none },
    { paramModWheelVcfRange, "MOD VCF", true, 0, 1, 0, ParameterText::tenths },
    { paramModWheelDcoLfo, "MW DCO LFO", true, 0, 1, 0.1f, ParameterText::tenths },
    { paramModWheelVcfLfo, "MW VCO LFO", true, 0, 1, 0, ParameterText::tenths },
    { paramVcfResoBoost, "ResonanceBoost", false, 0, 1, 0, ParameterText::tenths },
    { paramPortamentoOffWhenNotOverlap, "Portamento Mode II", false, 0, 1, 0, ParameterText::none },
    { paramMtsEnabled, "MTS", false, 0, 1, 0, ParameterText::none },
    { paramMpeEnabled, "MPE", false, 0, 1, 0, ParameterText::none },
    { paramSysexEnabled, "SYSEX", false, 0, 1, 0, ParameterText::none },
    { paramArpRate, "Arp Rate", true, 0, 1, 0.5f, ParameterText::arpRate },
    { paramArpRange, "Arp Range", false, 0, 3, 1, ParameterText::arpRange },
    { paramArpMode, "Arp Mode", false, 0, 5, 0, ParameterText::arpMode },
    { paramArpSyncMode, "Arp Sync Mode", false, 0, 2, 0, ParameterText::arpSync },
    { paramReverbOn, "FX Reverb On", false, 0, 1, 0, ParameterText::none },
    { paramReverbDryWet, "FX Reverb Dry / Wet", true, 0, 1, 0.2f, ParameterText::wet },
    { paramReverbSize, "FX Reverb Size", true, 0, 1, 0.3f, ParameterText::tenths },
    { paramReverbDelay, "FX Reverb Delay", true, 0, 1, 0, ParameterText::milliseconds },
    { paramReverbTone, "FX Reverb Tone", true, 0, 1, 0.5f, ParameterText::centredTenths },
    { paramDelayOn, "FX Delay On", false, 0, 1, 0, ParameterText::none },
    { paramDelayDryWet, "FX Delay Dry / Wet", true, 0, 1, 0.2f, ParameterText::wet },
    { paramDelayTime, "FX Delay Time", true, 0, 1, 0.3f, ParameterText::delayTime },
    { paramDelaySync, "FX Delay Sync", false, 0, 1, 1, ParameterText::onOff },
    { paramDelaySpread, "FX Delay Spread", true, 0, 1, 0.5f, ParameterText::centredTenths },
    { paramDelayTone, "FX Delay Tone", true, 0, 1, 0.5f, ParameterText::centredTenths },
    { paramDelayFeedback, "FX Delay Feedback", true, 0, 1, 0.2f, ParameterText::tenths },
    { paramEqOn, "FX Eq On", false, 0, 1, 0, ParameterText::none },
};

// The internal controls, in the internal tree's order.
const ParameterRow internalParameterRows[numInternalParameters] = {
    { paramPitchWheel, "pitch wheel", true, 0, 1, 0.5f, ParameterText::centredHalf },
    { paramModulationWheel, "modulation wheel", true, 0, 1, 0, ParameterText::plain },
    { paramHold, "hold", false, 0, 1, 0, ParameterText::none },
    { paramPresetUp, "preset up", true, 0, 1, 0, ParameterText::none },
    { paramPresetDown, "preset down", true, 0, 1, 0, ParameterText::none },
    { paramFxLock, "FX Lock", false, 0, 1, 0, ParameterText::onOff },
    { paramMidiLearn, "Midi Learn", false, 0, 1, 0, ParameterText::none },
    { paramMidiClear, "Midi Clear", false, 0, 1, 0, ParameterText::none },
    { paramMidiLock, "Midi Lock", false, 0, 1, 0, ParameterText::none },
};
