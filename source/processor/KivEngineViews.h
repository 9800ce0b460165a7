#pragma once

#include "ui/editor/IKivChordMemory.h"
#include "ui/editor/IKivEditorPages.h"
#include "ui/editor/IKivOutputMonitor.h"
#include "ui/editor/IKivTuningStatus.h"
#include "ui/editor/IKivVoiceCalibration.h"
#include "ui/eq/IKivEqBands.h"

#include <atomic>

class MtsEspClient;
class ScopeFifo;
class SynthEngine;

/** The editor's views of the engine, each a few named calls on the engine's
    shared state; the processor owns one beside its engine and hands out the
    views. Threading is the shared state's own: see each view. It also keeps
    the EQ graph's visible range, which the sound never reads but the
    instance stores with its states. */
class KivEngineViews : public IKivChordMemory,
                       public IKivVoiceCalibration,
                       public IKivEditorPages,
                       public IKivOutputMonitor,
                       public IKivTuningStatus,
                       public IKivEqBands
{
public:
    KivEngineViews (SynthEngine& engine, ScopeFifo& scope, const MtsEspClient& mtsClient);

    // IKivChordMemory
    bool isChordLocked() const override;
    void setChordLocked (bool locked) override;
    void startChordRecording() override;
    void stopChordRecording() override;
    void disarmChordRecording() override;
    void clearChord() override;
    bool isChordActive() const override;

    // IKivVoiceCalibration
    int getCalibrationRecordCount() const override;
    VoiceTuning& getCalibrationRecord (int index) override;
    bool isCalibrationLocked() const override;
    void setCalibrationLocked (bool locked) override;

    // IKivEditorPages
    bool isFxPanelShown() const override;
    void setFxPanelShown (bool shown) override;
    void setCalibrationOpen (bool open) override;

    // IKivOutputMonitor
    float getPeakLeft() const override;
    float getPeakRight() const override;
    ScopeFifo& getScopeFifo() override;

    // IKivTuningStatus
    bool isMtsEnabled() const override;
    bool hasMtsMaster() const override;
    juce::String getMtsScaleName() const override;
    juce::String getTuningName() const override;

    // IKivEqBands
    int size() const override;
    EqSetting& getReference (int index) override;
    const EqSetting& getReference (int index) const override;
    float getVisibleRange() const override;
    void setVisibleRange (float decibels) override;

private:
    SynthEngine& engine;
    ScopeFifo& scopeFifo;
    const MtsEspClient& mtsClient;
    std::atomic<float> eqVisibleRange { initialVisibleRange };

    JUCE_DECLARE_NON_COPYABLE (KivEngineViews)
};
