// Cost of one block against the number of note events it carries, through
// each built module as a host drives it: VST3 and VST2 through JUCE's hosting,
// CLAP through our loader. A block's cost should grow in proportion to its
// events. Not a test: figures only.

#include "PluginHost.h"
#include "ClapTestHost.h"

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
            row (kivtest::formatName (format), n, [&] (int count) { return hostedBlock (*plugin, count); });
        plugin->releaseResources();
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
