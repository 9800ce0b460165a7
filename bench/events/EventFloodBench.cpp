// Cost of one block against the number of note events it carries, through
// each built module as a host drives it: VST3 and VST2 through JUCE's hosting,
// VST2 also bare (our own minimal host: JUCE's VST2 hosting reads the block's
// MIDI echo back with MidiBuffer::addEvent, which is N^2 on the host's side),
// CLAP through our loader. A block's cost should grow in proportion to its
// events. Not a test: figures only.

#include "PluginHost.h"
#include "ClapTestHost.h"
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>

namespace
{
    using Clock = std::chrono::steady_clock;
    constexpr int blockSize = 512;

    double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

    // Event e of n: note-ons and note-offs in turn, in time order over the block.
    int keyOf (int e) { return 36 + (e / 2) % 60; }
    int timeOf (int e, int n) { return (int) ((long long) e * blockSize / n); }

    double hostedBlock (juce::AudioPluginInstance& plugin, int n)
    {
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) n * 12);
        // Built by appending: the host's own share stays linear.
        for (int e = 0; e < n; ++e)
        {
            const auto m = e % 2 == 0 ? juce::MidiMessage::noteOn (1, keyOf (e), (juce::uint8) 100)
                                      : juce::MidiMessage::noteOff (1, keyOf (e));
            midi.addEvent (m, timeOf (e, n));
        }
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto start = Clock::now();
        plugin.processBlock (buffer, midi);
        return secondsSince (start);
    }

    double clapBlock (claptest::Instance& instance, int n)
    {
        claptest::EventList in, out;
        in.events.reserve ((size_t) n);
        for (int e = 0; e < n; ++e)
            in.add (claptest::note (e % 2 == 0 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF, (int16_t) keyOf (e), 0.8,
                                    (uint32_t) timeOf (e, n)));
        const auto start = Clock::now();
        instance.process (blockSize, in, out);
        return secondsSince (start);
    }

    // The bare VST2 module: effProcessEvents then processReplacing, with a
    // host callback that ignores what the plug-in sends back.
    VstIntPtr bareHost (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    struct BareVst2
    {
        BareVst2()
        {
            handle = dlopen (KIV_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
            using Main = AEffect* (*) (audioMasterCallback);
            auto main = handle != nullptr ? reinterpret_cast<Main> (dlsym (handle, "VSTPluginMain")) : nullptr;
            effect = main != nullptr ? main (bareHost) : nullptr;
            if (effect == nullptr)
                return;
            effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
            effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
            effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
            effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        }

        ~BareVst2()
        {
            if (effect != nullptr)
            {
                effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
                effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
            }
            if (handle != nullptr)
                dlclose (handle);
        }

        double block (int n)
        {
            std::vector<VstMidiEvent> events ((size_t) n);
            std::vector<char> list (sizeof (VstEvents) + sizeof (VstEvent*) * (size_t) n);
            auto* header = reinterpret_cast<VstEvents*> (list.data());
            header->numEvents = n;
            auto** slots = reinterpret_cast<VstEvent**> (list.data() + sizeof (VstEvents));
            for (int e = 0; e < n; ++e)
            {
                auto& m = events[(size_t) e];
                m.type = kVstMidiType;
                m.byteSize = (int) sizeof (VstMidiEvent);
                m.deltaFrames = timeOf (e, n);
                m.midiData[0] = (unsigned char) (e % 2 == 0 ? 0x90 : 0x80);
                m.midiData[1] = (unsigned char) keyOf (e);
                m.midiData[2] = (unsigned char) (e % 2 == 0 ? 100 : 0);
                slots[e] = reinterpret_cast<VstEvent*> (&m);
            }
            std::vector<float> left (blockSize), right (blockSize);
            float* outs[] = { left.data(), right.data() };

            const auto start = Clock::now();
            effect->dispatcher (effect, effProcessEvents, 0, 0, header, 0.0f);
            effect->processReplacing (effect, nullptr, outs, blockSize);
            return secondsSince (start);
        }

        void* handle = nullptr;
        AEffect* effect = nullptr;
    };

    template <typename BlockFn>
    void row (const char* format, int n, BlockFn&& block)
    {
        block (n); // warm-up: buffers grow once
        double best = 1.0e9;
        for (int take = 0; take < 3; ++take)
            best = std::min (best, block (n));
        std::printf ("%-5s %8d events  %10.3f ms  %8.1f ns/event\n", format, n, best * 1000.0, best * 1.0e9 / n);
        std::fflush (stdout);
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int counts[] = { 100, 1000, 2500, 10000, 20000, 50000, 100000 };

    for (auto format : { kivtest::Format::vst3, kivtest::Format::vst2 })
    {
        auto plugin = kivtest::load (format, 48000.0, blockSize);
        if (plugin == nullptr)
        {
            std::printf ("%s: module not loaded\n", kivtest::formatName (format));
            continue;
        }
        plugin->prepareToPlay (48000.0, blockSize);
        for (int n : counts)
            if (format == kivtest::Format::vst3 || n <= 20000) // JUCE's VST2 host reads the echo back in N^2
                row (kivtest::formatName (format), n, [&] (int count) { return hostedBlock (*plugin, count); });
        plugin->releaseResources();
    }

    {
        BareVst2 bare;
        if (bare.effect == nullptr)
            std::printf ("bare VST2: module not loaded\n");
        else
            for (int n : counts)
                row ("VST2*", n, [&] (int count) { return bare.block (count); });
    }

    claptest::Host host;
    claptest::Instance instance (claptest::sharedModule(), host);
    if (instance.plugin == nullptr || ! instance.initialised || ! instance.start (48000.0, blockSize))
    {
        std::printf ("CLAP: module not loaded\n");
        return 0;
    }
    for (int n : counts)
        row ("CLAP", n, [&] (int count) { return clapBlock (instance, count); });
    return 0;
}
