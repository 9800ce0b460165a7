/*
 * Plays the voice scenes through a whole KivCore, so values go through the host-facing parameter
 * tree and the MPE settings are the processor's own. prepare must run before block: it marks the
 * core non-realtime, as an offline host does, and sets rate and block size before prepareToPlay.
 */
#pragma once

// The voice scenes played through the processor, as a host plays it offline:
// its MPE instrument and effects included.

#include "SynthEngineInternals.h"
#include "VoiceScenes.h"
#include "processor/KivCore.h"
#include "core/KivMpeProcessor.h"
#include "engine/SynthEngine.h"

namespace voicescenes
{
    class ProcessorPlayer : public Player
    {
    public:
        void prepare (double rate, int blockSize) override
        {
            core.setNonRealtime (true);
            core.setRateAndBufferSizeDetails (rate, blockSize);
            core.prepareToPlay (rate, blockSize);
        }

        void set (const juce::String& id, float realValue) override
        {
            // An id the parameter tree does not know is ignored; a known one has its real value
            // mapped into the host's 0..1 range, so the parameter's own range and skew apply.
            if (auto* p = core.getParams().getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        }

        void useLanes (bool lanes) override { SynthEngineInternals::voices (core.getEngine()).useLanes = lanes; }
        VoiceTuning& calibration (int record) override { return *core.getEngine().getVoiceTunings().records[(size_t) record]; }
        MpeSettings& mpeSettings() override { return core.getMpeProcessor().settings; }
        void block (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { core.processBlock (buffer, midi); }

        KivCore core;
    };
}
