/*
 * Assigns the twelve voices to incoming notes and keeps the state assignment needs: a
 * most-recent-first list of busy voices, a newest-first list of held keys for mono and chord
 * playing, the hold pedal and a reset request. setNoteOn drops free voices from the recent list,
 * then picks voices by chord memory, mono, round robin or the stealing order of getNewVoice;
 * setNoteOff follows the matching path back. Other threads only set atomics; the reset they ask
 * for runs later in safeResetByAudioThread.
 */
#include "engine/VoiceManager.h"

#include <algorithm>

VoiceManager::VoiceManager (ParamHelper& p) : paramHelper (p)
{
    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i] = std::make_unique<SynthVoice> (p, i, false);
    std::array<SynthVoice*, numVoices> all {};
    for (int i = 0; i < numVoices; ++i)
        all[(size_t) i] = voices[(size_t) i].get();
    // VoiceLanes copies state from the voices and keeps their addresses, so it is built only after
    // all twelve exist.
    lanes = std::make_unique<VoiceLanes> (p, all);
    // Reserved here so the audio-thread paths insert without allocating while the lists stay
    // within these sizes.
    recentVoices.reserve (numVoices);
    heldKeys.reserve (maxHeldKeys);
}

VoiceManager::~VoiceManager() = default;

void VoiceManager::setSampleRate (float rate)
{
    for (auto& v : voices)
        v->setSampleRate (rate);
    lanes->setSampleRate (rate);
}

void VoiceManager::setVoiceCount (int count) noexcept
{
    // Clamped to 1..12: a request for 0 gives 1, one for 20 gives 12.
    voiceCount.store (std::clamp (count, 1, numVoices), std::memory_order_relaxed);
}

bool VoiceManager::isMono()
{
    const int mode = paramHelper.assignMode;
    // Modes 2 and 5 are mono whatever the voice count.
    return getVoiceCount() == 1 || mode == 2 || mode == 5;
}

void VoiceManager::setNoteOn (int channel, int note, float velocity)
{
    setNoteOn (channel, note, note, velocity, false);
}

int VoiceManager::chordNote (int key, int slot) const noexcept
{
    // Worked case: key 64 with slot value 67 sums to 131 and gives 71; a sum at or below 60 gives
    // 0, and a result above 127 is capped at 127.
    const int sum = key + paramHelper.chordMemory.chordNotes[slot].load (std::memory_order_relaxed);
    if (sum <= 60)
        return 0;
    return std::min (sum - 60, 127);
}

void VoiceManager::moveToFront (SynthVoice* v) noexcept
{
    // One entry per voice keeps the list within its reserved size (no growth, no allocation).
    removeFromRecent (v);
    // Newest at the front; the stealing paths read from the back for the oldest.
    recentVoices.insert (recentVoices.begin(), v);
}

void VoiceManager::removeFromRecent (SynthVoice* v) noexcept
{
    recentVoices.erase (std::remove (recentVoices.begin(), recentVoices.end(), v), recentVoices.end());
}

void VoiceManager::pushHeldKey (int note) noexcept
{
    if (heldKeys.size() >= maxHeldKeys)
        heldKeys.pop_back(); // a stream of note-ons without note-offs must not grow the list
    // Newest key at the front, so when the list is full the key dropped is the oldest.
    heldKeys.insert (heldKeys.begin(), note);
}

void VoiceManager::release (SynthVoice& v) noexcept
{
    v.gate = false;
    // Also clears the calibration record's gate flag that the dialog polls.
    v.tuning->flag = false;
}

SynthVoice* VoiceManager::setNoteOn (int channel, int note, int key, float velocity, bool restart)
{
    const bool mono = isMono();
    bool anySounding = false;
    for (auto& v : voices)
        anySounding = anySounding || v->isSounding();

    auto& lfo = *paramHelper.lfo;
    if (lfo.trigger)
        lfo.restart();
    // The LFO delay starts over only for a note played into silence; a trigger-mode LFO restarts
    // on every note.
    if (! anySounding)
        lfo.restartDelay();

    // Free voices leave the recent list first, so it lists only voices still busy from earlier
    // notes.
    recentVoices.erase (std::remove_if (recentVoices.begin(), recentVoices.end(),
                                        [] (SynthVoice* v) { return v->isFree(); }),
                        recentVoices.end());

    if (paramHelper.chordMemory.isChordActive())
    {
        const int count = paramHelper.chordMemory.getChordNoteCount();

        // Mono chord: voices 0 to count−1 take the chord notes, all tagged with the played key and
        // restart false; no single voice is returned.
        if (mono)
        {
            pushHeldKey (note);
            for (int j = 0; j < count; ++j)
                voices[(size_t) j]->setNoteOn (channel, chordNote (note, j), false, velocity, note);
            return nullptr;
        }

        SynthVoice* last = nullptr;
        // Poly chord: each chord note gets its own voice, and only the last one is returned.
        for (int j = 0; j < count; ++j)
        {
            const int t = chordNote (note, j);
            last = paramHelper.roundRobin ? roundRobinVoice() : getNewVoice (t);
            last->setNoteOn (channel, t, restart, velocity, key);
        }
        return last;
    }

    SynthVoice* voice;
    if (mono)
    {
        pushHeldKey (note);
        voice = voices[0].get();
    }
    else
        voice = paramHelper.roundRobin ? roundRobinVoice() : getNewVoice (note);

    // key is what a poly setNoteOff matches, so every voice started from one key releases
    // together.
    voice->setNoteOn (channel, note, restart, velocity, key);
    return voice;
}

SynthVoice* VoiceManager::roundRobinVoice() noexcept
{
    const int count = getVoiceCount();
    // Probes start one past the last chosen voice and wrap at the voice count: with count 6 and
    // last index 5, they run 0, 1, …, 5.
    ++roundRobinIndex;

    int index = roundRobinIndex % count;
    for (int probe = 0; probe < count; ++probe)
    {
        index = (roundRobinIndex + probe) % count;
        auto& v = *voices[(size_t) index];
        // Busy while gated, or while held by the pedal with the gate envelope not yet in release.
        const bool busy = v.gate || (v.sustained && v.envelopes.gateEnvelope.state < EnvelopeControlRate::releaseState);
        if (! busy)
            break;
        // When every voice is busy, the first voice probed is taken.
        if (probe == count - 1)
            index = (roundRobinIndex + count) % count;
    }

    // The chosen index is the next call's start; the modulo absorbs a smaller voice count.
    roundRobinIndex = index;
    auto* voice = voices[(size_t) index].get();
    moveToFront (voice);
    return voice;
}

SynthVoice* VoiceManager::getNewVoice (int note) noexcept
{
    const int count = getVoiceCount();

    // No busy voice at all: voice 0 takes the note.
    if (recentVoices.empty())
    {
        moveToFront (voices[0].get());
        return voices[0].get();
    }

    const auto takeRecent = [this] (SynthVoice* v) { moveToFront (v); return v; };

    // A busy voice already on this note is reused first.
    for (auto* v : recentVoices)
        if (v->note == note)
            return takeRecent (v);

    // Mode 3 order: the most recent ungated voice, then the lowest-index ungated voice, then the
    // oldest busy one.
    if (paramHelper.assignMode == 3)
    {
        for (auto* v : recentVoices)
            if (! v->gate)
                return takeRecent (v);
        for (int i = 0; i < count; ++i)
            if (! voices[(size_t) i]->gate)
                return takeRecent (voices[(size_t) i].get());
        return takeRecent (recentVoices.back());
    }

    // Other modes: a voice on this note (lowest index), then the oldest free recent voice, the
    // highest-index free voice, the oldest ungated recent voice, and last the oldest recent voice.
    for (int i = 0; i < count; ++i)
        if (voices[(size_t) i]->note == note)
            return takeRecent (voices[(size_t) i].get());

    for (auto it = recentVoices.rbegin(); it != recentVoices.rend(); ++it)
        if ((*it)->isFree())
            return takeRecent (*it);

    for (int i = count - 1; i >= 0; --i)
        if (voices[(size_t) i]->isFree())
            return takeRecent (voices[(size_t) i].get());

    for (auto it = recentVoices.rbegin(); it != recentVoices.rend(); ++it)
        if (! (*it)->gate)
            return takeRecent (*it);

    return takeRecent (recentVoices.back());
}

void VoiceManager::setNoteOff (int note)
{
    const bool mono = isMono();

    if (paramHelper.chordMemory.isChordActive() && mono)
    {
        // Only the first matching held key is removed here; the plain mono path below removes
        // every copy.
        if (auto it = std::find (heldKeys.begin(), heldKeys.end(), note); it != heldKeys.end())
            heldKeys.erase (it);

        if (heldKeys.empty())
        {
            for (auto& v : voices)
                release (*v);
            return;
        }

        // Last-note priority: the chord moves to the newest key still held, keeping voice 0's
        // channel and velocity.
        const int k = heldKeys.front();
        auto& first = *voices[0];
        if (first.note != k)
        {
            const int count = paramHelper.chordMemory.getChordNoteCount();
            const int channel = first.channel;
            const float velocity = first.velocity;
            for (int j = 0; j < count; ++j)
                voices[(size_t) j]->setNoteOn (channel, chordNote (k, j), false, velocity, k);
        }
        return;
    }

    if (mono)
    {
        heldKeys.erase (std::remove (heldKeys.begin(), heldKeys.end(), note), heldKeys.end());
        auto& first = *voices[0];
        // With keys still held, voice 0 moves to the newest one without a restart.
        if (heldKeys.empty())
            release (first);
        else if (first.note != heldKeys.front())
            first.setNoteOn (first.channel, heldKeys.front(), false, first.velocity, heldKeys.front());
        return;
    }

    // Poly: every voice started from this key releases, all voices of a chord included.
    for (auto& v : voices)
        if (v->key == note)
            release (*v);
}

void VoiceManager::safeResetByAudioThread()
{
    // The relaxed load keeps the usual no-request case to a plain read; the exchange lets exactly
    // one call take each request.
    if (! resetRequested.load (std::memory_order_relaxed) || ! resetRequested.exchange (false))
        return;

    for (auto& v : voices)
    {
        v->gate = false;
        v->sustained = false;
        v->tuning->flag = false;
    }
    // Held keys are cleared too, so mono playing starts again from an empty list.
    heldKeys.clear();
}

void VoiceManager::allNotesOff()
{
    // Only the request is set here; the voices are reset on the audio thread.
    resetRequested.store (true);
}

void VoiceManager::setChannelPressureValue (int channel, float value) noexcept
{
    // In mono, pressure goes to voice 0 whatever the channel.
    if (isMono())
    {
        voices[0]->channelPressure = value;
        return;
    }
    for (auto& v : voices)
        if (v->channel == channel)
            v->channelPressure = value;
}

void VoiceManager::setSustain (bool on) noexcept
{
    // A repeated pedal state leaves the voices' sustained flags untouched.
    if (sustain.exchange (on) == on)
        return;
    for (auto& v : voices)
        v->sustained = on;
}

template <>
void arpTakeOverStep (SynthVoice& next, const SynthVoice& previous)
{
    // The voice taking over an arpeggio step starts from the previous voice's pressure and
    // smoothed cutoff.
    next.channelPressure = previous.channelPressure;
    next.cutoffSmoother.value = previous.cutoffSmoother.value;
}
