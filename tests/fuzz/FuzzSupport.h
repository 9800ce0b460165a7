#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include <pthread.h>
#include <time.h>

// libFuzzer's entry points, which each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** Start-up shared by the fuzz targets: a temporary HOME (the settings file and
    preset folder live there), no X display, and JUCE's message manager on this
    thread, as the plug-in has it. */
namespace KivFuzz
{
    inline juce::File& temporaryHome()
    {
        static juce::File home;
        return home;
    }

    inline void removeTemporaryHome() { temporaryHome().deleteRecursively(); }

    inline void initialise()
    {
        temporaryHome() = juce::File::createTempFile ("kiv-fuzz-home");
        temporaryHome().createDirectory();
        setenv ("HOME", temporaryHome().getFullPathName().toRawUTF8(), 1);
        std::atexit (removeTemporaryHome);

        // Never reach for someone's X server.
        setenv ("DISPLAY", ":65000", 1);

        // Kept to the end of the process, as a host keeps it: tearing JUCE down
        // at exit races the processors the targets keep.
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juce);
    }
}

namespace KivFuzz
{
    /** Runs `work` on a thread with a host worker's small stack (256 KB), as
        hosts load state and presets: recursion that a check lets through then
        fails at a modest depth instead of needing a megabyte of input. */
    template <typename Work>
    void onSmallStack (Work&& work)
    {
        using Job = std::remove_reference_t<Work>;
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, 256 * 1024);
        pthread_t thread {};
        const auto run = [] (void* job) -> void* { (*static_cast<Job*> (job))(); return nullptr; };
        if (pthread_create (&thread, &attributes, run, &work) != 0)
            std::abort();
        pthread_join (thread, nullptr);
        pthread_attr_destroy (&attributes);
    }

    /** Runs `work`, which reads an input of `size` bytes, and aborts when it
        took more processor time than an allowance plus a fixed cost per byte:
        a reader that goes back over its text (time growing with the square of
        its size) is a finding like a crash. Processor time of the whole
        process, not the clock, with a generous allowance; the quadratic
        readers it caught took seconds for the '&' seeds. An input over the
        limit is read once more and is a finding only if that read is over it
        too: a slow reader is slow every time, while a one-off cost that lands
        on one input (a first use that sets something up, memory the allocator
        maps, a machine so loaded that a core's time stretches) is not. Every
        reader here may read the same input twice. */
    template <typename Work>
    void inLinearTime (size_t size, Work&& work)
    {
        const double limit = 0.5 + 5.0e-6 * (double) size;
        const auto now = []
        {
            timespec t {};
            clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
            return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
        };
        const auto timed = [&]
        {
            const auto start = now();
            work();
            return now() - start;
        };
        const auto first = timed();
        if (first <= limit)
            return;
        const auto second = timed();
        if (second > limit)
        {
            std::fprintf (stderr, "%.2f s and %.2f s of processor time for %zu bytes, more than %.2f s allowed\n",
                          first, second, size, limit);
            std::abort();
        }
    }

    /** Plays a short phrase through `processor` after a load, with every kind
        of expression (MPE notes on channels 2 and 3, pressure, bends, timbre),
        and aborts on the first sample that is not finite: a value a load let
        through that poisons the sound is a finding like a crash. */
    template <typename Processor>
    void renderMustStayFinite (Processor& processor)
    {
        constexpr int blockSize = 128;
        static bool prepared = false;
        if (! prepared)
        {
            processor.setRateAndBufferSizeDetails (48000.0, blockSize);
            processor.prepareToPlay (48000.0, blockSize);
            prepared = true;
        }

        static juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < 3; ++block)
        {
            juce::MidiBuffer midi;
            for (int channel = 1; channel <= 3; ++channel)
            {
                const int key = 45 + 7 * channel;
                if (block == 0)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 110), channel);
                    midi.addEvent (juce::MidiMessage::channelPressureChange (channel, 100), 8);
                    midi.addEvent (juce::MidiMessage::aftertouchChange (channel, key, 90), 9);
                    midi.addEvent (juce::MidiMessage::pitchWheel (channel, 16000), 10);
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, 120), 11);
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, 90), 12);
                }
                else if (block == 2)
                    midi.addEvent (juce::MidiMessage::noteOff (channel, key), 0);
            }

            buffer.clear();
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                    {
                        std::fprintf (stderr, "non-finite sample %d of block %d, channel %d, after this input\n", i, block, ch);
                        std::abort();
                    }
        }
    }
}

#define KIV_FUZZ_INITIALISE()                                          \
    extern "C" int LLVMFuzzerInitialize (int*, char***)               \
    {                                                                  \
        KivFuzz::initialise();                                         \
        return 0;                                                      \
    }
