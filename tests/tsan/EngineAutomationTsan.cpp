// The engine as the processor wires it (its parameters' listener, the row
// values it reads), built with ThreadSanitizer together with JUCE: one thread
// plays notes and renders blocks as the audio thread does, another automates
// every host parameter as a host's automation thread does, a third loads
// factory programs as a host restoring state does, and a fourth flips the
// editor's and the options menu's switches as the message thread does. Any
// data race between them and the render aborts the run.

#include "processor/KivEngineViews.h"
#include "core/Params.h"
#include "core/ScopeFifo.h"
#include "engine/SynthEngine.h"
#include "KivBankData.h"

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

    // A state load on the host's thread, as the loader applies a program: the
    // locks it honours, every host parameter through the tree, the tuning table.
    const auto bank = juce::parseXML (juce::String::fromUTF8 (KivBankData::factory_KIVQ5R_kivq5rAll,
                                                              KivBankData::factory_KIVQ5R_kivq5rAllSize));
    if (bank == nullptr)
    {
        std::printf ("the factory bank did not parse\n");
        return 1;
    }
    std::vector<const juce::XmlElement*> programs;
    for (auto* preset : bank->getChildIterator())
        if (auto* list = preset->getChildByName ("programs"))
            if (auto* program = list->getFirstChildElement())
                programs.push_back (program);
    auto& shared = engine.paramHelper;
    std::thread stateLoad ([&] {
        for (size_t n = 0; ! done.load() && ! programs.empty(); ++n)
        {
            const auto& program = *programs[(n * 97) % programs.size()];
            const bool keepTuning = shared.microtuning.tuningLock.load();
            if (shared.sysexLock.load())
                continue;
            for (auto* parameter : automated)
                if (const auto& id = parameter->getParameterID(); program.hasAttribute (id))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (
                        parameter->getNormalisableRange().getRange().clipValue ((float) program.getDoubleAttribute (id))));
            if (! keepTuning)
                for (int note = 0; note < KivMicrotuning::numNotes; ++note)
                    shared.microtuning.noteTable[(size_t) note].store ((float) note + (float) (n % 3) * 0.01f);
        }
    });

    // The message thread: the calibration dialog opening and closing, the FX
    // page, the options menu's SysEx and tuning locks.
    ScopeFifo scope;
    KivEngineViews views (engine, scope);
    std::thread messageThread ([&] {
        for (int k = 0; ! done.load(); ++k)
        {
            views.setCalibrationOpen (k % 2 == 0);
            views.setFxPanelShown (k % 3 == 0);
            shared.sysexLock = k % 5 == 0;
            shared.microtuning.tuningLock = k % 7 == 0;
            std::this_thread::yield();
        }
    });

    audio.join();
    automation.join();
    stateLoad.join();
    messageThread.join();
    params.removeListeners (&processor);

    if (! std::isfinite (sum))
    {
        std::printf ("the render went to NaN or infinity\n");
        return 1;
    }
    return 0;
}
