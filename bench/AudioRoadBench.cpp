// Cost of the block road around the engine: MIDI dispatch per event (with the
// hand-over queue and its timer), and the lock-free queue on its own.
// Not a test: figures only.

#include "KivCoreInternals.h"
#include "processor/KivCore.h"
#include "core/KivMidiProcessorBase.h"
#include "core/LockFreeQueue.h"

#include <chrono>
#include <cstdio>

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // Seconds spent in processBlock for `blocks` blocks of 256 samples, each
    // carrying `eventsPerBlock` controller and wheel messages.
    double render (int blocks, int eventsPerBlock)
    {
        KivCore core;
        core.setRateAndBufferSizeDetails (48000.0, 256);
        core.prepareToPlay (48000.0, 256);
        core.getParams().midiMap.parameterIds[74] = "VcfCutoff";

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        double seconds = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            for (int e = 0; e < eventsPerBlock; ++e)
            {
                const int position = e * 256 / juce::jmax (1, eventsPerBlock);
                if (e % 2 == 0)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, (b + e) % 128), position);
                else
                    midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 37 + e) % 16384), position);
            }

            const auto start = Clock::now();
            core.processBlock (buffer, midi);
            seconds += secondsSince (start);

            KivCoreInternals::midiProcessorBase (core).timerCallback(); // the message thread's share, not timed
        }
        return seconds;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    constexpr int blocks = 4000;
    const auto quiet = render (blocks, 0);
    const auto busy = render (blocks, 64);
    const auto events = (double) blocks * 64;

    std::printf ("idle processor, 256-sample blocks at 48 kHz: %.2f us per block (real-time factor %.4f)\n",
                 quiet / blocks * 1.0e6, quiet / (blocks * 256 / 48000.0));
    std::printf ("MIDI dispatch with hand-over: %.0f ns per event (64 events per block)\n",
                 (busy - quiet) / events * 1.0e9);

    LockFreeQueue<int> queue;
    constexpr int items = 10000000;
    const auto start = Clock::now();
    int out = 0;
    for (int i = 0; i < items; ++i)
    {
        queue.produce (i);
        queue.consume (out);
    }
    std::printf ("queue produce + consume, one thread: %.1f ns per item\n", secondsSince (start) / items * 1.0e9);
    return out == items - 1 ? 0 : 1;
}
