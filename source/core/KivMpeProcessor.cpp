/*
 * Runs incoming MIDI through the audio thread's instrument and turns its listener calls into
 * per-note expression in `noteStates` and note-ons and note-offs on `noteInterface`. Calls made
 * while `processNextMidiEvent` dispatches act at once. Calls from the on-screen keyboard's
 * instrument go through `pendingEvents` and are applied in `takePendingEvents`. Events the audio
 * thread dispatched reach the keyboard through the `incoming` fifo, which the 50 ms timer plays in
 * `showIncomingEvents`. A zone change bumps a request count, and each thread re-applies the zone
 * when the count differs from the one it last followed.
 */
#include "core/KivMpeProcessor.h"

namespace
{
    // Maps the 14-bit value onto -1 to 1 with a separate divisor for each half, so both ends reach
    // exactly ±1: 0 gives -1, 4096 gives -0.5, 8192 gives 0 and 16383 gives 1.
    float signedValue (juce::MPEValue value)
    {
        const int v = value.as14BitInt();
        return v < 8192 ? (float) v / 8192.0f - 1.0f : (float) (v - 8192) / 8191.0f;
    }

    // The note's initial key clamped to 0–127, the index into `noteStates`.
    int key (const juce::MPENote& note) { return juce::jlimit (0, 127, (int) note.initialNote); }
}

KivMpeProcessor::KivMpeProcessor()
{
    for (auto& state : noteStates)
    {
        // Every note state reads the one shared `settings`.
        state.settings = &settings;
        state.prepare (44100.0f);
    }

    mpeInstrument.addListener (this);
    // Both instruments start in legacy mode on channels 1 to 16 (the range's end is exclusive),
    // which matches `mpeRequested` starting false.
    mpeInstrument.enableLegacyMode (1, juce::Range<int> (1, 17));
    audioInstrument.addListener (this);
    audioInstrument.enableLegacyMode (1, juce::Range<int> (1, 17));
    startTimer (50);
}

KivMpeProcessor::~KivMpeProcessor()
{
    // The timer stops before the listeners are removed, so no `showIncomingEvents` can run during
    // teardown.
    stopTimer();
    audioInstrument.removeListener (this);
    mpeInstrument.removeListener (this);
}

void KivMpeProcessor::processNextMidiEvent (const juce::MidiMessage& message)
{
    // The event meets the zone asked for last, and the marker makes the listener calls of this
    // dispatch act at once; the previous marker is restored afterwards, so a nested dispatch
    // leaves it as it was.
    followZoneRequests();
    const auto outer = dispatchingThread.load (std::memory_order_relaxed);
    dispatchingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    audioInstrument.processNextMidiEvent (message);
    dispatchingThread.store (outer, std::memory_order_relaxed);

    if (isMpeOnForAudio())
        queueForKeyboard (message);
}

void KivMpeProcessor::queueForKeyboard (const juce::MidiMessage& message) noexcept
{
    // Only what the keyboard shows; a zone set-up by controller stays out, the
    // keyboard's zone follows the requests.
    const bool shown = message.isNoteOnOrOff() || message.isChannelPressure() || message.isAftertouch()
                    || message.isPitchWheel() || message.isResetAllControllers()
                    || message.isControllerOfType (74) || message.isControllerOfType (64) || message.isControllerOfType (66);
    if (shown)
        incoming.push (message);
}

void KivMpeProcessor::showIncomingEvents()
{
    updateKeyboardInstrument();
    // The dropped flag is taken before draining, so a drop that happens during the drain is left
    // for the next call.
    const bool dropped = incoming.takeDropped();

    // While this is set, `defer` swallows the keyboard instrument's listener calls, because these
    // events were applied on the audio thread already.
    showingIncoming.store (true, std::memory_order_relaxed);
    incoming.drain ([this] (const auto& record) { mpeInstrument.processNextMidiEvent (record.message()); });

    // Some note-offs may be lost with what did not fit: show no note as held.
    if (dropped)
        mpeInstrument.releaseAllNotes();
    showingIncoming.store (false, std::memory_order_relaxed);
}

bool KivMpeProcessor::defer (EventKind kind, const juce::MPENote& note)
{
    // On the thread that is dispatching, the caller applies the event itself.
    if (dispatchingThread.load (std::memory_order_relaxed) == std::this_thread::get_id())
        return false;

    // Played from the audio thread's record: the audio thread has it already.
    if (showingIncoming.load (std::memory_order_relaxed))
        return true;

    pendingEvents.produce ({ kind, note });
    return true;
}

void KivMpeProcessor::followZoneRequests()
{
    const auto requests = zoneRequests.load (std::memory_order_acquire);
    // Only equality is tested, so the count may wrap around.
    if (requests == audioZoneFollowed)
        return;
    audioZoneFollowed = requests;

    // The notes the change releases end here, on this thread, at once.
    const auto outer = dispatchingThread.load (std::memory_order_relaxed);
    dispatchingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    applyZone (audioInstrument, mpeRequested.load (std::memory_order_relaxed), bendRangeRequested.load (std::memory_order_relaxed));
    dispatchingThread.store (outer, std::memory_order_relaxed);
}

void KivMpeProcessor::updateKeyboardInstrument()
{
    const auto requests = zoneRequests.load (std::memory_order_acquire);
    if (requests == keyboardZoneFollowed)
        return;
    keyboardZoneFollowed = requests;
    applyZone (mpeInstrument, mpeRequested.load (std::memory_order_relaxed), bendRangeRequested.load (std::memory_order_relaxed));
}

// MPE on gives a lower zone of 15 member channels with a per-note bend of 48 semitones and the
// master range clamped to 0–96, so a range of 120 becomes 96. MPE off switches to legacy mode only
// when the instrument is not in it already.
template <typename Instrument>
void KivMpeProcessor::applyZone (Instrument& instrument, bool on, int bendRange)
{
    if (on)
    {
        juce::MPEZoneLayout layout;
        layout.setLowerZone (15, 48, juce::jlimit (0, 96, bendRange));
        instrument.setZoneLayout (layout);
    }
    else if (! instrument.isLegacyModeEnabled())
    {
        instrument.enableLegacyMode (1, juce::Range<int> (1, 17));
    }
}

void KivMpeProcessor::requestZone (bool on, int bendRange)
{
    // Both values are stored before the count is bumped, so a thread that sees the new count also
    // reads them.
    mpeRequested.store (on, std::memory_order_relaxed);
    bendRangeRequested.store (bendRange, std::memory_order_relaxed);
    zoneRequests.fetch_add (1, std::memory_order_acq_rel);
    allNotesOff();
}

void KivMpeProcessor::takeZoneRequests()
{
    followZoneRequests();

    // The relaxed load skips the read-modify-write when nothing was asked for. The exchange clears
    // the flag, so many requests still give one sweep of note-offs.
    if (notesOffRequested.load (std::memory_order_relaxed) && notesOffRequested.exchange (false))
        if (noteInterface != nullptr)
            for (int n = 0; n < 128; ++n)
                noteInterface->setNoteOff (n);
}

void KivMpeProcessor::takePendingEvents()
{
    // The zone comes first, so the queued keyboard events meet the current zone.
    takeZoneRequests();

    PendingEvent event;
    while (pendingEvents.consume (event))
    {
        switch (event.kind)
        {
            case EventKind::added:     applyAdded (event.note); break;
            case EventKind::pressure:  applyPressure (event.note); break;
            case EventKind::pitchbend: applyPitchbend (event.note); break;
            case EventKind::timbre:    applyTimbre (event.note); break;
            case EventKind::released:  applyReleased (event.note); break;
        }
    }
}

void KivMpeProcessor::setZone (int bendRange)
{
    requestZone (true, bendRange);
    updateKeyboardInstrument();
}

void KivMpeProcessor::enterLegacyMode()
{
    requestZone (false, bendRangeRequested.load (std::memory_order_relaxed));
    updateKeyboardInstrument();
}

// Any thread, the audio thread included (a host's automation): only asks.
void KivMpeProcessor::parameterChanged (const juce::String& id, float value)
{
    // An ID containing "mpe" switches MPE on at 0.5 or above. Any other ID is taken as the bend
    // range, rounded to a whole number.
    if (id.containsIgnoreCase ("mpe"))
    {
        requestZone (value >= 0.5f, settings.zoneBendRange);
        return;
    }

    settings.zoneBendRange = juce::roundToInt (value);
    // A new bend range is requested only while MPE is on, so it never switches MPE on by itself.
    if (isMpeOn())
        requestZone (true, settings.zoneBendRange);
}

void KivMpeProcessor::setMpePressure (int note, float value)
{
    followZoneRequests();
    if (! isMpeOnForAudio())
        return;

    // The scale shapes the curve. At 0.5 pressure is linear, at 0 it is value², and at 1 it is
    // 1-(1-value)². Every curve goes from 0 to 1; at value 0.5 they give 0.25, 0.5 and 0.75.
    const float b = settings.pressureScale;
    float p;
    if (b <= 0.5f)
        p = 2.0f * ((0.5f - b) * value + b) * value;
    else
        p = 2.0f * ((1.0f - b) * value + (1.0f - (1.0f - value) * (1.0f - value)) * (b - 0.5f));

    auto& state = getNoteState (note);
    state.pressureTarget = p;
    // While the note starts, the current value is set as well, so the note begins at it rather
    // than at zero.
    if (state.starting)
        state.pressure = p;
}

void KivMpeProcessor::setMpeNotePitchbend (int note, float semitones)
{
    followZoneRequests();
    if (! isMpeOnForAudio())
        return;

    auto& state = getNoteState (note);
    state.noteBendTarget = semitones;
    if (state.starting)
        state.noteBend = semitones;
}

void KivMpeProcessor::setMpeMasterPitchbend (int note, float value)
{
    getNoteState (note).masterBend = value;
}

void KivMpeProcessor::setMpeTimbre (int note, float value)
{
    followZoneRequests();
    if (! isMpeOnForAudio())
        return;

    // Unipolar timbre is moved from -1 to 1 onto 0 to 1, so 0 becomes 0.5.
    if (! settings.bipolarTimbre)
        value = value * 0.5f + 0.5f;

    auto& state = getNoteState (note);
    state.timbreTarget = value;
    if (state.starting)
        state.timbre = value;
}

void KivMpeProcessor::noteAdded (juce::MPENote note)
{
    if (! defer (EventKind::added, note))
        applyAdded (note);
}

void KivMpeProcessor::applyAdded (juce::MPENote note)
{
    if (! isMpeOnForAudio())
        return;

    auto& state = getNoteState (key (note));
    state.starting = true;
    // The settings are scaled to milliseconds, so a rise of 0.25 gives 500 ms.
    state.timbreRiseMs = state.pressureRiseMs = settings.rise * 2000.0f;
    state.timbreFallMs = state.pressureFallMs = settings.fall * 2000.0f;
    MpeNoteState::smoothing (state.timbreSampleRate, state.timbreRiseMs, state.timbreFallMs,
                             state.timbreRiseStep, state.timbreFallFactor);
    MpeNoteState::smoothing (state.pressureSampleRate, state.pressureRiseMs, state.pressureFallMs,
                             state.pressureRiseStep, state.pressureFallFactor);
    state.timbre = state.pressure = state.noteBend = 0.0f;
    state.pressureTarget = state.timbreTarget = state.masterBend = state.noteBendTarget = 0.0f;

    // With `starting` set, the note's initial bend, timbre and pressure become its current values
    // before the note-on is sent.
    applyPitchbend (note);
    applyTimbre (note);
    applyPressure (note);
    state.starting = false;

    if (noteInterface != nullptr)
        noteInterface->setNoteOn (note.midiChannel, key (note), (float) note.noteOnVelocity.as14BitInt() / 16383.0f);
}

void KivMpeProcessor::notePressureChanged (juce::MPENote note)
{
    if (! defer (EventKind::pressure, note))
        applyPressure (note);
}

void KivMpeProcessor::applyPressure (juce::MPENote note)
{
    if (isMpeOnForAudio())
        setMpePressure (key (note), (float) note.pressure.as14BitInt() / 16383.0f);
}

void KivMpeProcessor::noteTimbreChanged (juce::MPENote note)
{
    if (! defer (EventKind::timbre, note))
        applyTimbre (note);
}

void KivMpeProcessor::applyTimbre (juce::MPENote note)
{
    if (isMpeOnForAudio())
        setMpeTimbre (key (note), signedValue (note.timbre));
}

void KivMpeProcessor::notePitchbendChanged (juce::MPENote note)
{
    if (! defer (EventKind::pitchbend, note))
        applyPitchbend (note);
}

void KivMpeProcessor::applyPitchbend (juce::MPENote note)
{
    if (! isMpeOnForAudio())
        return;

    const auto zone = audioInstrument.getZoneLayout().getLowerZone();
    float perNote = 0.0f;

    // Only a member channel carries a per-note bend. On the master channel `perNote` stays 0, so
    // the whole bend counts as master.
    if (zone.isUsingChannelAsMemberChannel (note.midiChannel))
    {
        perNote = signedValue (note.pitchbend) * (float) zone.perNotePitchbendRange;
        setMpeNotePitchbend (key (note), perNote);
    }

    // Total bend 3, per-note 1 and master range 2 give a master of 1.0, stored normalised as 1.0.
    // The `max` keeps a zero range from dividing by zero.
    const float master = ((float) note.totalPitchbendInSemitones - perNote) / (float) std::max (1, zone.masterPitchbendRange);
    masterBendNormalised = master * 0.5f + 0.5f;
    setMpeMasterPitchbend (key (note), master);
}

void KivMpeProcessor::noteReleased (juce::MPENote note)
{
    if (! defer (EventKind::released, note))
        applyReleased (note);
}

void KivMpeProcessor::applyReleased (juce::MPENote note)
{
    if (! isMpeOnForAudio())
        return;

    auto& state = getNoteState (key (note));
    // A release only drops the targets to zero and then sends the note-off.
    state.pressureTarget = 0.0f;
    state.timbreTarget = 0.0f;

    if (noteInterface != nullptr)
        noteInterface->setNoteOff (key (note));
}
