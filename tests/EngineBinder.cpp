#include "EngineBinder.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace kivtest
{
    // One parameter as the host's parameter and its tree keep it: the same
    // range and the same conversions, so that the engine reads the bits the
    // processor would hand it.
    struct EngineBinder::Row
    {
        const ParameterRow* row = nullptr;
        juce::NormalisableRange<float> range;
        std::atomic<float> value { 0.0f }; // what the tree's raw value holds
        std::atomic<bool> told { false };  // the tree tells its listeners the first change whatever it is

        float to0to1 (float v) const { return range.convertTo0to1 (range.snapToLegalValue (v)); }
        float from0to1 (float v) const { return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v))); }
    };

    namespace
    {
        juce::NormalisableRange<float> rangeOf (const ParameterRow& row)
        {
            if (row.isFloat)
                return { row.minimum, row.maximum };
            juce::NormalisableRange<float> whole { row.minimum, row.maximum,
                                                   [] (float start, float end, float v) { return juce::jlimit (start, end, v * (end - start) + start); },
                                                   [] (float start, float end, float v) { return juce::jlimit (0.0f, 1.0f, (v - start) / (end - start)); },
                                                   [] (float start, float end, float v) { return (float) juce::roundToInt (juce::jlimit (start, end, v)); } };
            whole.interval = 1.0f;
            return whole;
        }
    }

    // What the binder supplies to the engine's wiring: its parameter values,
    // with no listeners of its own (set() tells the engine as the processor's
    // listener does), and the MTS-ESP client and MPE records.
    struct EngineBinder::Wiring
    {
        EngineBinder& binder;

        const MtsEspClient* mtsClient() const { return &binder.mtsClient; }
        MpeNoteState* mpeNotes() const { return binder.mpeNotes.data(); }
        const MpeSettings* mpeSettings() const { return &binder.mpeSettings; }

        // The host's order first, then the internal controls, as the tables list them.
        template <typename F>
        void forEachValue (F&& f)
        {
            for (int i = 0; i < numHostParameters + numInternalParameters; ++i)
                f (binder.rows[(size_t) i].row->id, binder.rows[(size_t) i].value);
        }

        void listen() {}

        template <typename F>
        void forEachListened (F&& f)
        {
            for (int i = 0; i < numHostParameters + numInternalParameters; ++i)
                f (binder.rows[(size_t) i].row->id, binder.rows[(size_t) i].value.load());
        }

        void parameterChanged (const juce::String& id, float value) { binder.engine.parameterChanged (id, value); }
    };

    // The processor's stages after the engine are not here.
    struct EngineBinder::Stages
    {
        void prepare (float) {}
        void rateChanged (float) {}
    };

    // What the processor's MIDI reaches beyond the engine: here only the
    // parameters, set at once as an offline render sets them. No MPE
    // instrument (MPE stays off), no preset list, no SysEx, no MIDI map.
    struct EngineBinder::Midi
    {
        EngineBinder& binder;

        void sysex (const juce::uint8*, int) {}
        bool isMpeOn() const noexcept { return false; }
        void toMpe (const juce::MidiMessage&) {}
        float mpeMasterBend() const noexcept { return 0.5f; }
        void handOver (const juce::String& id, float normalised) { binder.setNormalised (id, normalised); }
        void programChange (int) {}
        const juce::String* mappedParameter (int) { return nullptr; }
    };

    // A host's block without a transport, its MIDI played as the processor
    // plays it outside MPE.
    struct EngineBinder::Block : Stages, Midi
    {
        juce::MidiBufferIterator next, end;

        void addOwnEvents() {}
        std::optional<juce::AudioPlayHead::PositionInfo> position() const { return std::nullopt; }
        void stoppedTempoChanged (float) {}
        void beginEvents() {}
        void takePendingEvents() {}
        int nextEventAt() const noexcept { return next != end ? (*next).samplePosition : std::numeric_limits<int>::max(); }
        juce::MidiMessageMetadata takeNext() noexcept { return *next++; }
        void afterEvent() {}
    };

    EngineBinder::EngineBinder()
        : rows (std::make_unique<Row[]> ((size_t) (numHostParameters + numInternalParameters)))
    {
        for (auto& state : mpeNotes)
        {
            state.settings = &mpeSettings;
            state.prepare (44100.0f);
        }

        int k = 0;
        for (const auto* table : { static_cast<const ParameterRow*> (hostParameterRows), static_cast<const ParameterRow*> (internalParameterRows) })
            for (int i = 0, n = table == hostParameterRows ? numHostParameters : numInternalParameters; i < n; ++i, ++k)
            {
                auto& r = rows[(size_t) k];
                r.row = &table[i];
                r.range = rangeOf (*r.row);
                // The tree starts from the default through the plain range, unsnapped.
                r.value = r.range.convertFrom0to1 (r.to0to1 (r.row->defaultValue));
            }

        Wiring wiring { *this };
        binding.wire (wiring);
    }

    EngineBinder::~EngineBinder() = default;

    EngineBinder::Row& EngineBinder::rowFor (const juce::String& id) const
    {
        for (int i = 0; i < numHostParameters + numInternalParameters; ++i)
            if (rows[(size_t) i].row->id == id)
                return rows[(size_t) i];
        std::fprintf (stderr, "EngineBinder: no parameter \"%s\"\n", id.toRawUTF8());
        std::abort();
    }

    void EngineBinder::set (const juce::String& id, float realValue)
    {
        setNormalised (id, rowFor (id).to0to1 (realValue));
    }

    void EngineBinder::setNormalised (const juce::String& id, float normalised)
    {
        auto& r = rowFor (id);
        // The parameter keeps from0to1 of what it was given; the tree reads it back through 0 to 1.
        const float v = r.from0to1 (r.to0to1 (r.from0to1 (normalised)));
        if (r.told.exchange (true) && v == r.value.load())
            return;
        r.value = v;
        engine.parameterChanged (id, v);
    }

    float EngineBinder::get (const juce::String& id) const
    {
        return rowFor (id).value.load();
    }

    void EngineBinder::prepare (float sampleRate)
    {
        preparedRate = sampleRate;
        Stages stages;
        binding.prepare (stages, sampleRate);
    }

    void EngineBinder::processBlock (float* left, float* right, int n, const juce::MidiBuffer& midi)
    {
        Block block { {}, { *this }, midi.cbegin(), midi.cend() };
        binding.processBlock (block, left, right, n, midi, preparedRate);
    }

    void EngineBinder::processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
    {
        processBlock (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), midi);
    }

    void EngineBinder::play (const juce::MidiMessage& m)
    {
        Midi midi { *this };
        binding.playMidi (midi, m.getRawData(), m.getRawDataSize());
    }
}
