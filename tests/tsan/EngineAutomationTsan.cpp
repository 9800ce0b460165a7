// The engine bound to its parameters as the processor binds it (the rows'
// values it reads, their changes marked for the audio thread), built with
// ThreadSanitizer together with JUCE's core and audio-basics: one thread
// plays notes and renders blocks as the audio thread does, another automates
// every host parameter as a host's automation thread does, a third loads
// factory programs as a host restoring state does, and a fourth flips the
// editor's and the options menu's switches as the message thread does. Any
// data race between them and the render aborts the run.

#include "EngineBinder.h"
// Written by the build from the factory bank file (resources/Bank.cmake).
#include "KivBankData.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    kivtest::EngineBinder binder;
    auto& engine = binder.engine;
    std::vector<juce::String> automated;
    for (const auto& row : hostParameterRows)
        automated.push_back (row.id);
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
            engine.resetVoicesIfRequested();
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
                binder.setNormalised (automated[p], (float) ((k * 37 + (int) p * 11) % 101) / 100.0f);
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
    std::thread stateLoad ([&] {
        for (size_t n = 0; ! done.load() && ! programs.empty(); ++n)
        {
            const auto& program = *programs[(n * 97) % programs.size()];
            auto& tuning = engine.getMicrotuning();
            const bool keepTuning = tuning.tuningLock.load();
            if (engine.isSysexLocked())
                continue;
            for (const auto& id : automated)
                if (program.hasAttribute (id))
                    binder.set (id, (float) program.getDoubleAttribute (id));
            if (! keepTuning)
                for (int note = 0; note < KivMicrotuning::numNotes; ++note)
                    tuning.noteTable[(size_t) note].store ((float) note + (float) (n % 3) * 0.01f);
        }
    });

    // The message thread: the calibration dialog opening and closing, the FX
    // page, the options menu's SysEx and tuning locks.
    std::thread messageThread ([&] {
        for (int k = 0; ! done.load(); ++k)
        {
            engine.setCalibrationOpen (k % 2 == 0);
            engine.setFxPanelShown (k % 3 == 0);
            engine.setSysexLocked (k % 5 == 0);
            engine.getMicrotuning().tuningLock = k % 7 == 0;
            std::this_thread::yield();
        }
    });

    audio.join();
    automation.join();
    stateLoad.join();
    messageThread.join();

    if (! std::isfinite (sum))
    {
        std::printf ("the render went to NaN or infinity\n");
        return 1;
    }
    return 0;
}
