/*
 * Gives the editor its view of the synth engine: chord memory, voice calibration records, panel
 * switches, output peaks, tuning status and EQ bands. Nearly every method forwards to the
 * SynthEngine reference taken at construction. The scope FIFO and MTS-ESP client are also held by
 * reference, so all three must outlive this object. Its only state of its own is the EQ display's
 * visible range, kept in an atomic.
 */
#include "processor/KivEngineViews.h"

#include "engine/SynthEngine.h"
#include "platform/mts/MtsEspClient.h"

KivEngineViews::KivEngineViews (SynthEngine& e, ScopeFifo& scope, const MtsEspClient& mts)
    : engine (e), scopeFifo (scope), mtsClient (mts)
{
}

//==============================================================================
bool KivEngineViews::isChordLocked() const { return engine.getChordMemory().chordSwitch.load(); }

void KivEngineViews::setChordLocked (bool locked) { engine.getChordMemory().chordSwitch = locked; }

void KivEngineViews::startChordRecording()
{
    auto& chord = engine.getChordMemory();
    // Empties the stored chord before arming, so a new recording starts from nothing.
    chord.clearChord (true);
    chord.recordArmed.store (true);
}

void KivEngineViews::stopChordRecording()
{
    auto& chord = engine.getChordMemory();
    // Disarms first, then ends any recording in progress; disarmChordRecording only disarms and
    // leaves a running recording alone.
    chord.recordArmed.store (false);
    chord.chordRecording = false;
}

void KivEngineViews::disarmChordRecording() { engine.getChordMemory().recordArmed.store (false); }

void KivEngineViews::clearChord() { engine.getChordMemory().clearChord (false); }

bool KivEngineViews::isChordActive() const { return engine.getChordMemory().isChordActive(); }

//==============================================================================
int KivEngineViews::getCalibrationRecordCount() const
{
    const auto& set = engine.getVoiceTunings();
    // Clamps the engine's count to the record array's size, so a count of 10 with 8 records gives
    // 8, and a negative count gives 0.
    return juce::jlimit (0, (int) set.records.size(), set.count);
}

VoiceTuning& KivEngineViews::getCalibrationRecord (int index)
{
    jassert (juce::isPositiveAndBelow (index, getCalibrationRecordCount()));
    // The caller must keep index below getCalibrationRecordCount; only debug builds check it.
    return *engine.getVoiceTunings().records[(size_t) index];
}

bool KivEngineViews::isCalibrationLocked() const { return engine.getVoiceTunings().flag.load(); }

void KivEngineViews::setCalibrationLocked (bool locked) { engine.getVoiceTunings().flag = locked; }

//==============================================================================
bool KivEngineViews::isFxPanelShown() const { return engine.isFxPanelShown(); }

void KivEngineViews::setFxPanelShown (bool shown) { engine.setFxPanelShown (shown); }

void KivEngineViews::setCalibrationOpen (bool open) { engine.setCalibrationOpen (open); }

//==============================================================================
float KivEngineViews::getPeakLeft() const { return engine.getPeakLeft(); }

float KivEngineViews::getPeakRight() const { return engine.getPeakRight(); }

ScopeFifo& KivEngineViews::getScopeFifo() { return scopeFifo; }

//==============================================================================
bool KivEngineViews::isMtsEnabled() const { return engine.isMtsEnabled(); }

bool KivEngineViews::hasMtsMaster() const { return MTS_HasMaster (&mtsClient); }

juce::String KivEngineViews::getMtsScaleName() const
{
    const auto* client = &mtsClient;
    // With no MTS-ESP master, the name is empty instead of whatever the client reports.
    return MTS_HasMaster (client) ? juce::String::fromUTF8 (MTS_GetScaleName (client)) : juce::String();
}

juce::String KivEngineViews::getTuningName() const { return engine.getMicrotuning().tuningName.get(); }

//==============================================================================
int KivEngineViews::size() const { return engine.getEqBands().size(); }

EqSetting& KivEngineViews::getReference (int index) { return engine.getEqBands().getReference (index); }

const EqSetting& KivEngineViews::getReference (int index) const { return engine.getEqBands().getReference (index); }

// Relaxed ordering is enough because this lone display value publishes no other data.
float KivEngineViews::getVisibleRange() const { return eqVisibleRange.load (std::memory_order_relaxed); }

void KivEngineViews::setVisibleRange (float decibels) { eqVisibleRange.store (decibels, std::memory_order_relaxed); }
