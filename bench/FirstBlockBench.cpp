// The first block after prepareToPlay beside the blocks that follow, for our
// built modules and a peer synthesizer's VST2 module, all through JUCE's
// hosting as a DAW loads them: 48 kHz, blocks of 512, a fresh instance per
// round. A first block far above the median is a dropout when a user inserts
// the instrument while the transport runs, or loads a session with many.
//
//   FirstBlockBench [--rounds N] [--blocks B] [--peer PATH]
//
// Prints, per module, the medians over the rounds of: the first block, the
// median block and the largest later block (wall time, milliseconds), and the
// first block as a multiple of the median. Not a test: figures only. The peer
// defaults to Debian's amsynth (/usr/lib/vst/amsynth_vst.so, package amsynth).

#include "PluginLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    }

    struct Round
    {
        double first = 0.0, median = 0.0, largest = 0.0;
    };

    // One fresh instance: prepared, then `blocks` blocks with a chord struck in
    // the first one, each timed on its own.
    bool measure (const juce::String& format, const juce::String& path, int blocks, Round& round)
    {
        auto plugin = kivbench::load (format, path, rate, blockSize);
        if (plugin == nullptr)
            return false;
        plugin->setPlayConfigDetails (0, 2, rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (juce::jmax (2, plugin->getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        std::vector<double> times;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b == 0)
                for (int n : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), 0);
            if (b == blocks / 2)
                for (int n : { 48, 55, 60, 64 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);
            buffer.clear();
            const auto start = std::chrono::steady_clock::now();
            plugin->processBlock (buffer, midi);
            times.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
        plugin->releaseResources();

        round.first = times.front();
        std::vector<double> later (times.begin() + 1, times.end());
        round.median = median (later);
        round.largest = later.empty() ? 0.0 : *std::max_element (later.begin(), later.end());
        return true;
    }

    void row (const char* name, const juce::String& format, const juce::String& path, int rounds, int blocks)
    {
        std::vector<double> firsts, medians, largests;
        for (int r = 0; r < rounds; ++r)
        {
            Round round;
            if (! measure (format, path, blocks, round))
            {
                std::printf ("%-22s  (not loaded: %s)\n", name, path.toRawUTF8());
                return;
            }
            firsts.push_back (round.first);
            medians.push_back (round.median);
            largests.push_back (round.largest);
        }
        const double m = median (medians);
        std::printf ("%-22s %12.3f %12.3f %12.3f %14.1f\n", name, median (firsts), m, median (largests),
                     m > 0.0 ? median (firsts) / m : 0.0);
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    int rounds = 7, blocks = 200;
    juce::String peer = "/usr/lib/vst/amsynth_vst.so";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--rounds")
            rounds = juce::jmax (1, value.getIntValue());
        else if (option == "--blocks")
            blocks = juce::jmax (2, value.getIntValue());
        else if (option == "--peer")
            peer = value;
    }

    const auto vst3 = juce::File (KIV_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    std::printf ("48 kHz, blocks of 512 (%.2f ms), %d rounds of %d blocks, medians over rounds, ms of wall time\n",
                 1000.0 * blockSize / rate, rounds, blocks);
    std::printf ("%-22s %12s %12s %12s %14s\n", "module", "first block", "median", "largest", "first/median");
    row ("ours VST3", "VST3", vst3, rounds, blocks);
    row ("ours VST2", "VST", KIV_VST2_PATH, rounds, blocks);
    row ("peer VST2", "VST", peer, rounds, blocks);
    return 0;
}
