#pragma once

// The engine without the processor: a SynthEngine bound to parameter values
// of its own through the processor's binding (engine/EngineBinding), for the
// engine's tests and benches and the ThreadSanitizer program. It supplies what
// the processor supplies (parameter values, the host's block and rate) and
// nothing of the processor's own stages. Its MIDI takes the processor's way
// into the engine, of which only the parameters set from MIDI reach the
// binder (no MPE instrument, preset list, SysEx or MIDI map). It needs only
// the engine library and JUCE's core and audio-basics modules.

#include "engine/shared/KivSharedText.h"
#include "engine/shared/MpeNoteState.h"
#include "engine/shared/ParamIds.h"
#include "engine/EngineBinding.h"
#include "engine/SynthEngine.h"
#include "platform/mts/MtsEspClient.h"
#include "SynthEngineInternals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace kivtest
{
    /** A SynthEngine with every parameter at its default, bound as the
        processor binds it, with the processor's MTS-ESP client and MPE records
        (MPE plays no notes here). */
    class EngineBinder : private IKivEngineHost
    {
    public:
        EngineBinder();
        ~EngineBinder() override;

        /** As the host sets a parameter to `realValue`: snapped into its range
            (to a whole number for a whole-number parameter) as the host's
            parameter does, and the engine told only where the value changed,
            as the parameter tree tells its listeners. The engine applies it at
            the next block or applyParameterChanges(). An unknown ID ends the
            program. */
        void set (const juce::String& id, float realValue);

        /** The same from a value 0 to 1, as the processor hands MIDI over. */
        void setNormalised (const juce::String& id, float normalised);

        /** The real value the engine reads for `id`. */
        float get (const juce::String& id) const;

        /** As the processor's prepareToPlay: the pitch wheel centred and the
            rate applied (to the MPE records too). */
        void prepare (float sampleRate);

        /** One block as the processor renders it offline, its host at the
            rate last prepared and without a transport: `midi` played at its
            samples (outside MPE), parameters from MIDI applied at once. */
        void processBlock (float* left, float* right, int n, const juce::MidiBuffer& midi);
        void processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi);

        /** The MIDI message as the processor plays it outside MPE. */
        void play (const juce::MidiMessage& m);

    private:
        struct Row;
        struct Wiring;
        struct Stages;
        struct Midi;
        struct Block;
        Row& rowFor (const juce::String& id) const;
        // As the processor keeps them for the host's text queries, on any thread.
        void lfoRateTextChanged (const char* utf8) noexcept override { lfoRateText.set (utf8); }
        void arpRateTextChanged (const char* utf8) noexcept override { arpRateText.set (utf8); }
        KivSharedText<64> lfoRateText, arpRateText;

        std::unique_ptr<Row[]> rows;
        MtsEspClient mtsClient;
        MpeSettings mpeSettings;
        std::array<MpeNoteState, 128> mpeNotes;

        float preparedRate = 0.0f; // the host's rate for its blocks: none before it prepares

    public:
        SynthEngine engine { *this };

    private:
        EngineBinding binding { engine };
    };
}
