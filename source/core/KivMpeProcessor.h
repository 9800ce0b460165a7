#pragma once

#include "KivMpeInterface.h"
#include "MpeNoteState.h"
#include "MpeSettings.h"

#include "LockFreeQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <functional>
#include <thread>

/** Turns MPE into notes and per-note expression for the engine. MPE is on
    exactly when the instrument is not in legacy mode. */
class KivMpeProcessor : public juce::MPEInstrument::Listener,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::ActionBroadcaster
{
public:
    KivMpeProcessor();
    ~KivMpeProcessor() override;

    // MPEInstrument::Listener, under the instrument's lock. Inside
    // processNextMidiEvent (audio thread) they act at once; from any other
    // caller (the on-screen MPE keyboard, a zone switch) they are queued for
    // the audio thread's next takePendingEvents.
    void noteAdded (juce::MPENote) override;
    void notePressureChanged (juce::MPENote) override;
    void notePitchbendChanged (juce::MPENote) override;
    void noteTimbreChanged (juce::MPENote) override;
    void noteKeyStateChanged (juce::MPENote) override {}
    void noteReleased (juce::MPENote) override;

    /** Audio thread: one incoming MIDI event through the instrument. */
    void processNextMidiEvent (const juce::MidiMessage& message);

    /** Audio thread, before the block's events: sends the note-offs asked for
        since the last block (once, however often they were asked for), then
        applies what was played outside the audio thread. Returns that as MIDI
        at sample 0, for the block's output. */
    const juce::MidiBuffer& takePendingEvents();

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

    /** Asks the audio thread for a note-off of every note 0 to 127; any thread. */
    void requestAllNotesOff() noexcept { notesOffRequested.store (true, std::memory_order_release); }

private:
    enum class EventKind { added, pressure, pitchbend, timbre, released };

    struct PendingEvent
    {
        EventKind kind = EventKind::added;
        juce::MPENote note;
    };

    void allNotesOff() noexcept { requestAllNotesOff(); }
    bool defer (EventKind kind, const juce::MPENote& note);
    void applyAdded (juce::MPENote);
    void applyPressure (juce::MPENote);
    void applyPitchbend (juce::MPENote);
    void applyTimbre (juce::MPENote);
    void applyReleased (juce::MPENote);

    // The thread running an event through the instrument in processNextMidiEvent
    // (the audio thread), else none: the listener calls made there act on the
    // engine at once. Written by that thread; any listener call compares. (Not a
    // thread_local: a module's first use of one on a thread allocates.)
    std::atomic<std::thread::id> dispatchingThread {};
    std::atomic<bool> notesOffRequested { false };    // any thread raises, audio thread takes by exchange
    LockFreeQueue<PendingEvent> pendingEvents { 256 };       // produced under the instrument's lock, audio thread consumes
    juce::MidiBuffer pendingMidi;                      // audio thread only

    JUCE_DECLARE_NON_COPYABLE (KivMpeProcessor)
};
