#include "processor/KivEngineViews.h"

#include "engine/SynthEngine.h"
#include "platform/mts/MtsEspClient.h"

KivEngineViews::KivEngineViews (SynthEngine& e, ScopeFifo& scope)
    : engine (e), scopeFifo (scope)
{
}

//==============================================================================
bool KivEngineViews::isChordLocked() const { return engine.paramHelper.chordMemory.chordSwitch.load(); }

void KivEngineViews::setChordLocked (bool locked) { engine.paramHelper.chordMemory.chordSwitch = locked; }

void KivEngineViews::startChordRecording()
{
    auto& chord = engine.paramHelper.chordMemory;
    chord.clearChord (true);
    chord.recordArmed.store (true);
}

void KivEngineViews::stopChordRecording()
{
    auto& chord = engine.paramHelper.chordMemory;
    chord.recordArmed.store (false);
    chord.chordRecording = false;
}

void KivEngineViews::disarmChordRecording() { engine.paramHelper.chordMemory.recordArmed.store (false); }

void KivEngineViews::clearChord() { engine.paramHelper.chordMemory.clearChord (false); }

bool KivEngineViews::isChordActive() const { return engine.paramHelper.chordMemory.isChordActive(); }

//==============================================================================
int KivEngineViews::getCalibrationRecordCount() const
{
    const auto& set = *engine.paramHelper.voiceTunings;
    return juce::jlimit (0, (int) set.records.size(), set.count);
}

VoiceTuning& KivEngineViews::getCalibrationRecord (int index)
{
    jassert (juce::isPositiveAndBelow (index, getCalibrationRecordCount()));
    return *engine.paramHelper.voiceTunings->records[(size_t) index];
}

bool KivEngineViews::isCalibrationLocked() const { return engine.paramHelper.voiceTunings->flag.load(); }

void KivEngineViews::setCalibrationLocked (bool locked) { engine.paramHelper.voiceTunings->flag = locked; }

//==============================================================================
bool KivEngineViews::isFxPanelShown() const { return engine.paramHelper.fxPanelShown; }

void KivEngineViews::setFxPanelShown (bool shown) { engine.paramHelper.fxPanelShown = shown; }

void KivEngineViews::setCalibrationOpen (bool open) { engine.paramHelper.calibrationOpen = open; }

//==============================================================================
float KivEngineViews::getPeakLeft() const { return engine.getPeakLeft(); }

float KivEngineViews::getPeakRight() const { return engine.getPeakRight(); }

ScopeFifo& KivEngineViews::getScopeFifo() { return scopeFifo; }

//==============================================================================
bool KivEngineViews::isMtsEnabled() const { return engine.paramHelper.mtsEnabled.load (std::memory_order_relaxed); }

bool KivEngineViews::hasMtsMaster() const { return MTS_HasMaster (engine.paramHelper.mtsClient); }

juce::String KivEngineViews::getMtsScaleName() const
{
    const auto* client = engine.paramHelper.mtsClient;
    return MTS_HasMaster (client) ? juce::String::fromUTF8 (MTS_GetScaleName (client)) : juce::String();
}

juce::String KivEngineViews::getTuningName() const { return engine.paramHelper.microtuning.tuningName.get(); }
