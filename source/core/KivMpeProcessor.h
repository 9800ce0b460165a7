#pragma once

#include "KivMpeInterface.h"
#include "MpeNoteState.h"
#include "MpeSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>

/** Turns MPE into notes and per-note expression for the engine. MPE is on
    exactly when the instrument is not in legacy mode. */
class KivMpeProcessor : public juce::MPEInstrument::Listener,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::ActionBroadcaster
{
public:
    KivMpeProcessor();
    ~KivMpeProcessor() override;

    // MPEInstrument::Listener (audio thread, under the instrument's lock)
    void noteAdded (juce::MPENote) override;
    void notePressureChanged (juce::MPENote) override;
    void notePitchbendChanged (juce::MPENote) override;
    void noteTimbreChanged (juce::MPENote) override;
    void noteKeyStateChanged (juce::MPENote) override {}
    void noteReleased (juce::MPENote) override;

    // "mpeEnabled" and "BendRange"; whichever thread changes them.
    void parameterChanged (const juce::String& id, float value) override;

    // Expression per note (MIDI or CLAP note expressions); audio thread.
    virtual void setMpePressure (int note, float value);
    virtual void setMpeNotePitchbend (int note, float semitones);
    virtual void setMpeMasterPitchbend (int note, float value);
    virtual void setMpeTimbre (int note, float value);

    void setZone (int bendRange);
    void enterLegacyMode();
    bool isMpeOn() const { return ! mpeInstrument.isLegacyModeEnabled(); }

    /** Re-prepares the 128 note records for a new sample rate. */
    void setSampleRate (float sampleRate);

    MpeNoteState& getNoteState (int note) { return noteStates[(size_t) juce::jlimit (0, 127, note)]; }

    juce::MPEInstrument mpeInstrument;
    KivMpeInterface* noteInterface = nullptr;
    MpeSettings settings;
    std::array<MpeNoteState, 128> noteStates;
    float masterBendNormalised = 0.5f; // audio thread writes, MIDI dispatch reads
    bool lockSettings = false;         // message thread only
    std::function<void (bool)> mpeSwitchCallback;

private:
    void allNotesOff();

    JUCE_DECLARE_NON_COPYABLE (KivMpeProcessor)
};
