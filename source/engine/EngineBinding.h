#pragma once

#include "engine/SynthEngine.h"
#include "engine/shared/MpeNoteState.h"
#include "engine/shared/ParamIds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

/** How the engine is bound to what runs it and run each block: which values
    it reads, the listeners' initial calls, the preparation and the steps
    around the engine in a block, in their order. The processor and the
    engine's tests (tests/EngineBinder) both run the engine through this, each
    supplying only what it holds: its parameter values and listeners, its
    block, and the work of its own that sits between the steps (the hooks
    below, which the tests leave empty). */
class EngineBinding
{
public:
    /** `engine` outlives the binding. */
    explicit EngineBinding (SynthEngine& boundEngine) noexcept : engine (boundEngine) {}

    /** Construction, before any other thread runs. `host` supplies:
        - `mtsClient()`, `mpeNotes()` (128 records), `mpeSettings()`: what the
          engine reads of it, all of which outlive the engine;
        - `forEachValue (f)`: `f (id, realValue)` for every parameter, the
          host's order first (as a state load sets them), then the internal
          controls; `realValue` is the `std::atomic<float>` the host keeps,
          which outlives the engine;
        - `listen()`: registers its listeners, which hand every change to
          `parameterChanged`;
        - `forEachListened (f)`: `f (id, realValue)` for every parameter its
          listeners hear, in their order;
        - `parameterChanged (id, value)`: its listener, which tells the engine.
        Every mirror holds its value before the first block. */
    template <typename Host>
    void wire (Host& host)
    {
        mpeNotes = host.mpeNotes();
        engine.connect (host.mtsClient(), mpeNotes, host.mpeSettings());
        host.forEachValue ([this] (const juce::String& id, const std::atomic<float>& value) { engine.bindParameter (id, value); });
        host.listen();
        host.forEachListened ([&host] (const juce::String& id, float value) { host.parameterChanged (id, value); });
        engine.applyParameterChanges();
    }

    /** The host's preparation, with the audio callback held off (it writes
        what a block reads): the pitch wheel centred, `host.prepare (rate)` for
        the host's own stages, then the rate applied (see applySampleRate). */
    template <typename Host>
    void prepare (Host& host, float sampleRate)
    {
        engine.setPitchWheel (0.5f);
        host.prepare (sampleRate);
        applySampleRate (host, sampleRate);
    }

    /** Audio thread: one block. `midi` is the block's MIDI (after
        `addOwnEvents`); `left` and `right` take the engine's output, or are
        null where the host renders no audio (its events are not played then).
        `block` supplies, in the order they are called:
        - `rateChanged (rate)`: the host's stages follow a new rate;
        - `addOwnEvents()`: events of the host's own go into `midi`;
        - `position()`: the host's transport, a `std::optional` of
          juce::AudioPlayHead::PositionInfo (none: tempo users keep theirs);
        - `stoppedTempoChanged (tempo)`: the host's stages follow a stopped
          transport's new tempo;
        - `beginEvents()`: the block's events are ready to dispatch;
        - `takePendingEvents()`: what was played outside the audio thread;
        - `nextEventAt()`, `takeNext()`, `afterEvent()`: the block's next
          event's sample (past the block for none), that event taken (a
          juce::MidiMessageMetadata, played by playMidi), and what follows
          each event after its parameters are applied;
        - what playMidi hands it. */
    template <typename Block>
    void processBlock (Block& block, float* left, float* right, int numSamples, const juce::MidiBuffer& midi, float hostRate)
    {
        // Left set on purpose: the whole audio thread runs without denormals.
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

        // What the host, the editor or a state load changed since the last block.
        engine.applyParameterChanges();

        // A host may change the rate without preparing again.
        applySampleRate (block, hostRate);

        block.addOwnEvents();
        recordChordNotes (midi);

        if (const std::optional<juce::AudioPlayHead::PositionInfo> position = block.position())
            followHost (block, *position);

        block.beginEvents();

        if (voiceResetPending.exchange (false))
            engine.wakeVoices();

        engine.resetVoicesIfRequested();

        block.takePendingEvents();

        if (left == nullptr || right == nullptr)
            return;

        // The block's MIDI, dispatched as the engine reaches it.
        struct Events
        {
            EngineBinding& binding;
            Block& block;
            int nextEventAt() const noexcept { return block.nextEventAt(); }
            void dispatchUpTo (int sample) { binding.dispatchUpTo (block, sample); }
        } events { *this, block };
        engine.renderBlock (left, right, numSamples, events);
    }

    /** Audio thread: dispatches every event of the block due at or before
        `sample`, in order, each followed by its parameters. */
    template <typename Block>
    void dispatchUpTo (Block& block, int sample)
    {
        while (block.nextEventAt() <= sample)
        {
            const juce::MidiMessageMetadata event = block.takeNext();
            playMidi (block, event.data, event.numBytes);
            // An offline render sets parameters from MIDI at once: they hold
            // from here, before the next event at the same sample.
            engine.applyParameterChanges();
            block.afterEvent();
        }
    }

    /** Audio thread: one MIDI event, `size` bytes at `data`, into the engine.
        Notes, pressure and all notes off go to the engine, the wheels, hold
        and mapped controllers become parameter values; a malformed event
        plays nothing. `midi` supplies the rest:
        - `sysex (data, size)`: a SysEx message, whole;
        - `isMpeOn()`, `toMpe (message)`, `mpeMasterBend()`: the MPE
          instrument's switch, the instrument (which plays the notes while it
          is on) and its master bend, 0 to 1;
        - `handOver (id, normalised)`: a parameter's new value from MIDI;
        - `programChange (number)`;
        - `mappedParameter (controller)`: the ID of the parameter that
          controller drives (after any MIDI learn), or null for none. */
    template <typename Midi>
    void playMidi (Midi& midi, const juce::uint8* data, int size)
    {
        if (! isWellFormed (data, size))
            return;

        // A SysEx is read where it lies (a MidiMessage would copy it to the heap).
        if (data[0] == 0xf0)
        {
            midi.sysex (data, size);
            return;
        }

        // Whatever follows a channel or system message's own bytes means nothing
        // to it, and up to eight bytes a MidiMessage holds without allocating.
        const juce::MidiMessage m (data, juce::jmin (size, 8));

        // Outside MPE the instrument keeps what it is sent but its notes (those
        // would be ignored): bends and pressure hold for the zone once MPE is on.
        if (! m.isNoteOnOrOff() || midi.isMpeOn())
            midi.toMpe (m);
        const bool mpeOn = midi.isMpeOn();

        if (mpeOn && m.isNoteOn())
        {
            engine.setPitchWheel (midi.mpeMasterBend());
            midi.handOver (paramPitchWheel, midi.mpeMasterBend());
        }

        const auto isController = m.isController();
        const auto controller = isController ? m.getControllerNumber() : -1;
        const auto value7 = isController ? m.getControllerValue() : 0;

        if (controller == 123)
        {
            engine.resetAllVoices();
        }
        else if (m.isMidiStart() || m.isMidiContinue() || m.isMidiClock())
        {
        }
        else if (controller == 64)
        {
            midi.handOver (paramHold, value7 > 63 ? 1.0f : 0.0f);
        }
        else if (m.isNoteOn())
        {
            if (! mpeOn)
                engine.setNoteOn (m.getChannel(), m.getNoteNumber(), (float) m.getVelocity() / 127.0f);
        }
        else if (m.isNoteOff())
        {
            if (! mpeOn)
                engine.setNoteOff (m.getNoteNumber());
        }
        else if (m.isPitchWheel())
        {
            midi.handOver (paramPitchWheel, mpeOn ? midi.mpeMasterBend() : (float) m.getPitchWheelValue() / 16383.0f);
        }
        else if (m.isProgramChange())
        {
            midi.programChange (m.getProgramChangeNumber());
        }
        else if (m.isChannelPressure())
        {
            if (! mpeOn)
                engine.setChannelPressure (m.getChannel(), (float) m.getChannelPressureValue() / 127.0f);
        }
        else if (m.isAftertouch())
        {
            if (! mpeOn)
                engine.setKeyPressure (m.getNoteNumber(), (float) m.getAfterTouchValue() / 127.0f);
        }

        // With MPE on, only the master channel's controllers reach the map.
        if (isController && (! mpeOn || m.getChannel() == 1))
            if (const juce::String* id = midi.mappedParameter (controller))
                midi.handOver (*id, value7 == 64 ? 0.5f : (float) value7 / 127.0f);

        if (controller == 1)
            midi.handOver (paramModulationWheel, (float) value7 / 127.0f);
    }

    /** The rate change step: the host's preparation, or a block whose host
        changed the rate without preparing again. A rate that no stage could
        use, or the one applied already, changes nothing. */
    template <typename Host>
    void applySampleRate (Host& host, float rate)
    {
        // Rates outside this range would leave the effects without storage or
        // ask for absurd amounts of it: such a host rate is taken as unchanged.
        if (! (rate >= 1.0f && rate <= 1536000.0f) || rate == currentSampleRate)
            return;

        currentSampleRate = rate;
        engine.setSampleRate (rate);
        if (mpeNotes != nullptr)
            for (int note = 0; note < 128; ++note)
                mpeNotes[note].prepare (rate);
        host.rateChanged (rate);
    }

    /** Any thread (a state load): the voices look at their settings again at the next block. */
    void wakeVoicesAtNextBlock() noexcept { voiceResetPending.store (true); }

    // -1 until the first rate and tempo are applied, which no host reports,
    // so the first block applies both.
    float currentSampleRate = -1.0f; // the host's preparation and the audio thread, never at once
    float currentTempo = -1.0f;      // audio thread only
    std::atomic<bool> voiceResetPending { false }; // raised by the state loader, cleared by the next block

private:
    SynthEngine& engine;
    MpeNoteState* mpeNotes = nullptr; // the host's 128 records, set by wire()

    // What a broken sender or a raw VST2 event can carry: running-status data,
    // truncated channel messages, data bytes with the top bit set, SysEx
    // without its end byte. Such messages are not played (they still pass
    // through to the MIDI output).
    static bool isWellFormed (const juce::uint8* data, int size) noexcept
    {
        if (data == nullptr || size < 1 || data[0] < 0x80)
            return false;

        if (data[0] < 0xf0)
        {
            if (size < juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
                return false;

            for (int i = 1; i < size; ++i)
                if (data[i] >= 0x80)
                    return false;

            return true;
        }

        if (data[0] == 0xf0)
            return size >= 2 && data[size - 1] == 0xf7;

        return true;
    }

    // While REC is lit every note-on of the block (the host's own events
    // included) goes into the chord memory before any of them plays.
    void recordChordNotes (const juce::MidiBuffer& midi) noexcept
    {
        auto& chord = engine.getChordMemory();
        if (! chord.recordArmed.load (std::memory_order_relaxed))
            return;
        for (const auto event : midi)
            if (event.numBytes == 3 && (event.data[0] & 0xf0) == 0x90 && event.data[1] < 0x80 && event.data[2] > 0 && event.data[2] < 0x80)
                chord.recordNote (event.data[1]);
    }

    static std::optional<float> usableTempo (const juce::Optional<double>& bpm)
    {
        if (bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
            return (float) *bpm;
        return std::nullopt;
    }

    template <typename Block>
    void followHost (Block& block, const juce::AudioPlayHead::PositionInfo& position)
    {
        const auto hostTempo = usableTempo (position.getBpm());
        auto quarterNotes = position.getPpqPosition().orFallback (0.0);
        if (! std::isfinite (quarterNotes))
            quarterNotes = 0.0;

        if (! position.getIsPlaying())
        {
            if (! hostTempo.has_value())
                followStoppedHost (block, 120.0f);
            else if (*hostTempo != currentTempo)
                followStoppedHost (block, *hostTempo);
            return;
        }

        const auto tempo = hostTempo.value_or (120.0f);
        currentTempo = tempo;

        const auto signature = position.getTimeSignature();
        engine.followPlayingHost (tempo, quarterNotes,
                                  signature.hasValue() && signature->numerator > 0 && signature->denominator > 0);
    }

    template <typename Block>
    void followStoppedHost (Block& block, float tempo)
    {
        currentTempo = tempo;
        engine.followStoppedHost (tempo);
        block.stoppedTempoChanged (tempo);
    }

    JUCE_DECLARE_NON_COPYABLE (EngineBinding)
};
