// The engine as the processor wires it (its parameters' listener, the row
// values it reads), built with ThreadSanitizer together with JUCE: one thread
// plays notes and renders blocks as the audio thread does, another automates
// every host parameter as a host's automation thread does. Any data race
// between the parameters' handlers and the render aborts the run.

#include "core/Params.h"
#include "engine/SynthEngine.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
    // The processor's side of the engine: the rate texts into the parameter
    // store, and every parameter's change to the engine's row.
    struct Processor : IKivEngineHost, juce::AudioProcessorValueTreeState::Listener
    {
        explicit Processor (Params& p) : params (p) {}
        void lfoRateTextChanged (const char* utf8) noexcept override { params.setLfoRateText (utf8); }
        void arpRateTextChanged (const char* utf8) noexcept override { params.setArpRateText (utf8); }
        void parameterChanged (const juce::String& id, float v) override { engine->parameterChanged (id, v); }
        Params& params;
        SynthEngine* engine = nullptr;
    };
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    AudioProcessorDummy host;
    Params params (host);
    Processor processor (params);
    SynthEngine engine (processor);
    processor.engine = &engine;

    // As the processor's construction does: rows bound in the host's order,
    // the engine listening to both trees.
    std::vector<juce::RangedAudioParameter*> automated;
    for (auto* owner : { static_cast<juce::AudioProcessor*> (&host), static_cast<juce::AudioProcessor*> (params.dummyProcessor.get()) })
        for (auto* parameter : owner->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                const auto& id = ranged->getParameterID();
                engine.bindParameter (id, *params.getRawValue (id));
                (Params::isInternalParameter (id) ? *params.treeStateNoHost : *params.treeState).addParameterListener (id, &processor);
                engine.parameterChanged (id, params.getValue (id));
                if (owner == &host)
                    automated.push_back (ranged);
            }
    engine.applyParameterChanges();
    engine.setSampleRate (48000.0f);

    constexpr int blocks = 400;
    constexpr int blockSize = 128;
    std::atomic<bool> done { false };
    float sum = 0.0f;

    std::thread audio ([&] {
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            engine.applyParameterChanges();
            engine.voiceManager->safeResetByAudioThread();
            if (b % 8 == 0)
                engine.setNoteOn (1, 48 + (b / 8) % 24, 0.8f);
            if (b % 8 == 5)
                engine.setNoteOff (48 + (b / 8) % 24);
            for (int i = 0; i < blockSize;)
            {
                const int n = engine.renderVoices (left.data() + i, right.data() + i, blockSize - i);
                engine.finish (left.data() + i, right.data() + i, n);
                i += n;
            }
            for (int i = 0; i < blockSize; ++i)
                sum += std::abs (left[(size_t) i]) + std::abs (right[(size_t) i]);
        }
        done = true;
    });

    // A host's automation: every host parameter in turn, with values that sweep its range.
    std::thread automation ([&] {
        for (int k = 0; ! done.load(); ++k)
            for (size_t p = 0; p < automated.size() && ! done.load(); ++p)
                automated[p]->setValueNotifyingHost ((float) ((k * 37 + (int) p * 11) % 101) / 100.0f);
    });

    audio.join();
    automation.join();
    params.removeListeners (&processor);

    if (! std::isfinite (sum))
    {
        std::printf ("the render went to NaN or infinity\n");
        return 1;
    }
    return 0;
}
