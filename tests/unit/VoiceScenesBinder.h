#pragma once

// The voice scenes played by the engine alone, bound as the processor binds
// it (tests/EngineBinder): no MPE instrument, so MPE scenes stay the
// processor's.

#include "EngineBinder.h"
#include "SynthEngineInternals.h"
#include "VoiceScenes.h"

namespace voicescenes
{
    class BinderPlayer : public Player
    {
    public:
        void prepare (double sampleRate, int) override { binder.prepare ((float) sampleRate); }
        void set (const juce::String& id, float realValue) override { binder.set (id, realValue); }
        void useLanes (bool lanes) override { SynthEngineInternals::voices (binder.engine).useLanes = lanes; }
        VoiceTuning& calibration (int record) override { return *binder.engine.getVoiceTunings().records[(size_t) record]; }
        MpeSettings& mpeSettings() override { return unused; }
        void block (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { binder.processBlock (buffer, midi); }

    private:
        kivtest::EngineBinder binder;
        MpeSettings unused;
    };
}
