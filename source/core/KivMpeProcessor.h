#pragma once

#include "engine/shared/KivMpeInterface.h"
#include "engine/shared/MpeNoteState.h"
#include "engine/shared/MpeSettings.h"

#include "core/LockFreeQueue.h"
#include "core/ShortMidiFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>
// Written at configure time from JUCE's MPEInstrument, patched (plugin/ReservedMpeInstrument.cmake).
#include "ReservedMpeInstrument.h"
#include <array>
#include <atomic>
#include <functional>
#include <thread>

/** Turns MPE into notes and per-note expression for the engine. MPE is on
    exactly when the instrument is not in legacy mode.

    Two instruments: the audio thread dispatches incoming MIDI through one of
    its own, and the on-screen MPE keyboard plays and listens to `mpeInstrument`
    on the message thread. A zone change (the "mpeEnabled" and "BendRange"
    parameters, the MPE panel) is only requested, from any thread; each
    instrument follows on its own thread, so the audio thread never meets the
    keyboard's listeners, its lock or its messages. What the audio thread
    dispatches reaches the keyboard's instrument as fixed records through a
    bounded fifo, played there on the message thread, so the keyboard shows a
    controller's notes. */
class KivMpeProcessor : public juce::MPEInstrument::Listener,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::ActionBroadcaster,
                        private juce::Timer
{
public:
    KivMpeProcessor();
    ~KivMpeProcessor() override;

    // MPEInstrument::Listener, under the calling instrument's lock. From the
    // audio instrument (processNextMidiEvent, a zone change it follows) they act
    // at once; from the keyboard's instrument (message thread) they are queued
    // for the audio thread's next takePendingEvents.
    void noteAdded (juce::MPENote) override;
    void notePressureChanged (juce::MPENote) override;
    void notePitchbendChanged (juce::MPENote) override;
    void noteTimbreChanged (juce::MPENote) override;
    void noteKeyStateChanged (juce::MPENote) override {}
    void noteReleased (juce::MPENote) override;

    /** Audio thread: one incoming MIDI event through the audio instrument. */
    void processNextMidiEvent (const juce::MidiMessage& message);

    /** Audio thread, before the block's events: takes the zone and the
        note-offs asked for (see takeZoneRequests), then applies what was played
        outside the audio thread. What the on-screen keyboard plays sounds; it
        is not MIDI the plug-in puts out. */
    void takePendingEvents();

    /** Audio thread, also after an event that may have switched MPE (a preset
        loaded within the block): follows the zone asked for and sends the
        note-offs asked for since the last call, once however often they were
        asked for, so that the events after it meet the new zone. */
    void takeZoneRequests();

    // "mpeEnabled" and "BendRange"; whichever thread changes them.
    void parameterChanged (const juce::String& id, float value) override;

    // Expression per note (MIDI or CLAP note expressions); audio thread.
    virtual void setMpePressure (int note, float value);
    virtual void setMpeNotePitchbend (int note, float semitones);
    virtual void setMpeMasterPitchbend (int note, float value);
    virtual void setMpeTimbre (int note, float value);

    /** Message thread (the MPE panel): asks for MPE with this bend range, or
        for legacy mode, and brings the keyboard's instrument along at once. */
    void setZone (int bendRange);
    void enterLegacyMode();
    /** MPE as last asked for; any thread. */
    bool isMpeOn() const { return mpeRequested.load (std::memory_order_relaxed); }
    /** Audio thread: MPE as the audio instrument runs it now. */
    bool isMpeOnForAudio() const noexcept { return ! audioInstrument.isLegacyModeEnabled(); }
    /** Message thread: brings the keyboard's instrument to the zone asked for
        (its timer does this every 50 ms). */
    void updateKeyboardInstrument();
    /** Message thread: plays what the audio thread dispatched since the last
        call into the keyboard's instrument, so the keyboard shows the notes
        played from outside (its timer does this every 50 ms). */
    void showIncomingEvents();

    MpeNoteState& getNoteState (int note) { return noteStates[(size_t) juce::jlimit (0, 127, note)]; }

    juce::MPEInstrument mpeInstrument; // the on-screen keyboard's: message thread only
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
    void requestZone (bool on, int bendRange);
    template <typename Instrument>
    static void applyZone (Instrument& instrument, bool on, int bendRange);
    void followZoneRequests();
    void timerCallback() override { showIncomingEvents(); }
    void queueForKeyboard (const juce::MidiMessage& message) noexcept;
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

    // Audio thread only after construction. JUCE's instrument with room for
    // all its notes made at once: it allocates nothing as notes come and go.
    juce::ReservedMPEInstrument audioInstrument;
    // Zone requests: any thread stores the two values, then bumps the count;
    // each instrument's thread compares the count with the one it followed.
    std::atomic<bool> mpeRequested { false };
    std::atomic<int> bendRangeRequested { 1 };
    std::atomic<uint32_t> zoneRequests { 0 };
    uint32_t audioZoneFollowed = 0;                   // audio thread only
    uint32_t keyboardZoneFollowed = 0;                // message thread only
    LockFreeQueue<PendingEvent> pendingEvents { 256 };       // the keyboard's instrument produces (message thread), audio thread consumes

    // Incoming MPE events on their way to the keyboard's instrument: the audio
    // thread writes (dropping a record when full), the message thread reads.
    ShortMidiFifo<4096> incoming;
    std::atomic<bool> showingIncoming { false };      // message thread, while it plays them: listener calls only show

    JUCE_DECLARE_NON_COPYABLE (KivMpeProcessor)
};
