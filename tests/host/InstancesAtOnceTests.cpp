// Many instances of one module in one process, as hosts run them: created,
// prepared and rendered on a thread each at the same time (parallel scanning,
// a render thread per track), while another thread creates and destroys more.
// No instance may change what another one sounds like.

#include "PluginHost.h"
#include "../TestHome.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

using namespace kivtest;

// Each instance lists the machine's MIDI ports as it starts, through the one
// ALSA client JUCE keeps per module and makes and drops without a lock. The
// program stands in for the library's snd_seq_open (the modules bind to the
// program's first), counts the threads inside at once and, while a test asks,
// lingers there so that callers without a lock of their own meet.
namespace alsaWatch
{
    std::atomic<int> inside { 0 }, mostInside { 0 };
    std::atomic<bool> linger { false };
}

extern "C" __attribute__ ((visibility ("default"))) int snd_seq_open (void** handle, const char* name, int streams, int mode)
{
    using Open = int (*) (void**, const char*, int, int);
    static const auto real = []
    {
        auto* library = dlopen ("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Open> (dlsym (library, "snd_seq_open")) : Open {};
    }();

    const int now = ++alsaWatch::inside;
    for (int most = alsaWatch::mostInside.load(); now > most && ! alsaWatch::mostInside.compare_exchange_weak (most, now);)
        ;
    if (alsaWatch::linger.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const int result = real != nullptr ? real (handle, name, streams, mode) : -2;
    --alsaWatch::inside;
    return result;
}

namespace
{
    constexpr double instancesRate = 48000.0;
    constexpr int instancesBlockSize = 512;
    constexpr int numBlocks = 282; // about three seconds
    constexpr int numInstances = 4;

    void chordInto (int b, juce::MidiBuffer& midi)
    {
        for (int note : { 48, 55, 60, 64, 67, 71 })
        {
            if (b == 2)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note);
            if (b == numBlocks - 60)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), note);
        }
    }

    double rmsOf (const juce::AudioBuffer<float>& b)
    {
        double sum = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
        return std::sqrt (sum / std::max (1, b.getNumChannels() * b.getNumSamples()));
    }

    long firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
            return 0;
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;
        return -1;
    }

    /** Runs `work (i)` for i < count, each on a thread of its own, all released
        together. The calling thread serves the message loop meanwhile, as a
        host's main thread does: JUCE's VST3 hosting prepares and deletes
        instances through it. */
    void runAtOnce (int count, const std::function<void (int)>& work)
    {
        std::atomic<int> waiting { count }, finished { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([&, i]
            {
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                work (i);
                ++finished;
            });
        while (finished.load() < count)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        for (auto& t : threads)
            t.join();
    }

    // JUCE's format manager hands every creation over to the message thread;
    // a host that creates instances on threads of its own calls the format.
    struct CreateOnThisThread : juce::AudioPluginFormat
    {
        static std::unique_ptr<juce::AudioPluginInstance> from (juce::AudioPluginFormat& format, const juce::PluginDescription& description)
        {
            std::unique_ptr<juce::AudioPluginInstance> made;
            const auto create = &CreateOnThisThread::createPluginInstance;
            (format.*create) (description, instancesRate, instancesBlockSize,
                              [&made] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String&) { made = std::move (p); });
            return made;
        }
    };

    /** A HOME of its own for one test, so that the first instances find no
        settings and no preset folder; the program's HOME comes back after. */
    class FirstStartHome
    {
    public:
        explicit FirstStartHome (const std::string& name)
            : previous (std::getenv ("HOME")), folder (std::filesystem::path (previous) / name)
        {
            removeFolder (folder);
            std::filesystem::create_directories (folder);
            setenv ("HOME", folder.c_str(), 1);
        }

        ~FirstStartHome()
        {
            setenv ("HOME", previous.c_str(), 1);
            removeFolder (folder);
        }

    private:
        std::string previous;
        std::filesystem::path folder;
    };
}

class InstancesAtOnce : public BothFormats {};

TEST_P (InstancesAtOnce, CreatedPreparedAndRenderedOnThreadsOfTheirOwnSoundAsOneAlone)
{
    auto found = describe (GetParam());
    ASSERT_FALSE (found.isEmpty());
    const auto description = *found[0];

    struct Instance
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioBuffer<float> sound;
    };

    const auto create = [&description, format = GetParam()]
    {
        auto plugin = CreateOnThisThread::from (*findFormat (format), description);
        EXPECT_NE (plugin, nullptr);
        return plugin;
    };

    const auto prepareAndRender = [] (Instance& in)
    {
        if (in.plugin == nullptr)
            return;
        in.plugin->prepareToPlay (instancesRate, instancesBlockSize);
        in.sound = render (*in.plugin, numBlocks, instancesBlockSize, chordInto);
    };

    // JUCE's hosting keeps a loaded module in lists without a lock; an
    // instance made first keeps the module loaded while the others come.
    Instance anchor { create(), {} };
    ASSERT_NE (anchor.plugin, nullptr);
    const FirstStartHome home (std::string ("first-start-") + formatName (GetParam()));

    // First start: every instance finds no settings and no presets yet, and
    // all of them install the factory bank and load its default patch at once.
    std::vector<Instance> firstOnes (numInstances);
    alsaWatch::mostInside = 0;
    alsaWatch::linger = true;
    runAtOnce (numInstances, [&] (int i)
    {
        firstOnes[(size_t) i].plugin = create();
        prepareAndRender (firstOnes[(size_t) i]);
    });
    alsaWatch::linger = false;
    EXPECT_GE (alsaWatch::mostInside.load(), 1) << "no instance listed the MIDI ports: the watch saw nothing";
    EXPECT_LE (alsaWatch::mostInside.load(), 1) << "threads met in the module's ALSA client";

    // One instance alone, after the others. The voices draw their random
    // drift from the C library's generator when they are made, so each
    // instance below is made from the same seed.
    std::srand (1);
    Instance alone { create(), {} };
    ASSERT_NE (alone.plugin, nullptr);
    prepareAndRender (alone);
    ASSERT_TRUE (allFinite (alone.sound));
    const double level = rmsOf (alone.sound);
    ASSERT_GT (level, 0.01);

    juce::MemoryBlock aloneState;
    alone.plugin->getStateInformation (aloneState);

    for (size_t i = 0; i < firstOnes.size(); ++i)
    {
        auto& in = firstOnes[i];
        ASSERT_NE (in.plugin, nullptr);
        EXPECT_TRUE (allFinite (in.sound)) << "first instance " << i;
        EXPECT_NEAR (rmsOf (in.sound), level, level * 0.1) << "first instance " << i;
        EXPECT_EQ (in.plugin->getProgramName (0), alone.plugin->getProgramName (0)) << "first instance " << i;
        juce::MemoryBlock state;
        in.plugin->getStateInformation (state);
        EXPECT_TRUE (state == aloneState) << "first instance " << i << " starts from another state";
    }
    firstOnes.clear();

    // Made one at a time from the same seed, on threads of their own, then
    // prepared and rendered at once while one more thread keeps creating,
    // rendering and destroying instances.
    std::mutex making;
    std::vector<Instance> together (numInstances);
    std::atomic<int> churnFailures { 0 };
    runAtOnce (numInstances + 1, [&] (int i)
    {
        if (i == numInstances)
        {
            for (int round = 0; round < 4; ++round)
            {
                Instance passing;
                {
                    const std::lock_guard<std::mutex> lock (making);
                    passing.plugin = create();
                }
                if (passing.plugin == nullptr)
                    return;
                passing.plugin->prepareToPlay (instancesRate / 2, instancesBlockSize / 2);
                passing.sound = render (*passing.plugin, 40, instancesBlockSize / 2, chordInto);
                if (! allFinite (passing.sound) || rmsOf (passing.sound) < 1e-4)
                    ++churnFailures;
            }
            return;
        }

        auto& in = together[(size_t) i];
        {
            const std::lock_guard<std::mutex> lock (making);
            std::srand (1);
            in.plugin = create();
        }
        prepareAndRender (in);
    });

    EXPECT_EQ (churnFailures.load(), 0);
    for (size_t i = 0; i < together.size(); ++i)
    {
        ASSERT_NE (together[i].plugin, nullptr);
        EXPECT_EQ (firstDifference (together[i].sound, alone.sound), -1) << "instance " << i << " rendered beside others";
    }
}

KIV_BOTH_FORMATS (InstancesAtOnce);
