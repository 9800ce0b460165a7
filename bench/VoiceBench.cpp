// Twelve-voice render cost: prints the real-time factor of the engine and of
// the whole processor (with whatever effects it runs), the cost per voice and
// the cost of an idle instance. Not a test: figures only.

#include "processor/KivCore.h"
#include "engine/SynthEngine.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    void setParameter (KivCore& core, const juce::String& id, float realValue)
    {
        if (auto* p = core.getParams().getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        core.getEngine().applyParameterChanges(); // as a block's start does
    }

    // A heavy patch: unison with spread, strong resonance, envelopes, chorus and effects on.
    void heavyPatch (KivCore& core)
    {
        setParameter (core, "NumberOfVoices", 11);
        setParameter (core, "AssignModeSelect", 1);
        setParameter (core, "UnisonoSpread", 0.8f);
        setParameter (core, "UnisonDetune", 0.8f);
        setParameter (core, "VcfResonance", 0.85f);
        setParameter (core, "VcfCutoff", 0.6f);
        setParameter (core, "VcfEnv", 0.5f);
        setParameter (core, "Env1Decay", 0.6f);
        setParameter (core, "Env1Sustain", 0.4f);
        setParameter (core, "Dco2CrossMod", 2);
        setParameter (core, "ChorusMode", 1);
        setParameter (core, "eqOn", 1);
        setParameter (core, "delayOn", 1);
        setParameter (core, "reverbOn", 1);
    }

    // Thread CPU time, so that a busy machine does not distort the figures.
    double cpuNow()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    double seconds (double start) { return cpuNow() - start; }

    double engineRealTimeFactor (bool withNotes, double renderSeconds)
    {
        KivCore core;
        heavyPatch (core);
        auto& engine = core.getEngine();
        engine.setSampleRate ((float) rate);
        float l, r, sink = 0.0f;
        engine.process (&l, &r); // applies the voice reset the patch requested
        if (withNotes)
            for (int i = 0; i < 12; ++i)
                engine.setNoteOn (1, 48 + 3 * i, 0.8f);

        const int total = (int) (renderSeconds * rate);
        for (int i = 0; i < (int) rate * (withNotes ? 0 : 3); ++i)
            engine.process (&l, &r);

        const double start = cpuNow();
        for (int i = 0; i < total; ++i)
        {
            engine.process (&l, &r);
            sink += l;
        }
        const double elapsed = seconds (start);
        if (sink == 12345.0f)
            std::puts ("");
        return renderSeconds / elapsed;
    }

    double processorRealTimeFactor (double renderSeconds, bool withNotes = true)
    {
        KivCore core;
        heavyPatch (core);
        core.setRateAndBufferSizeDetails (rate, blockSize);
        core.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        const int blocks = (int) (renderSeconds * rate / blockSize);
        const double start = cpuNow();
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 && withNotes)
                for (int i = 0; i < 12; ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * i, (juce::uint8) 100), 0);
            buffer.clear();
            core.processBlock (buffer, midi);
        }
        return blocks * blockSize / rate / seconds (start);
    }
}

namespace
{
    // Every host parameter at the top of its range, but the arpeggiator and MPE
    // (which would turn the chord into something else).
    void everythingAtMaximum (KivCore& core)
    {
        for (auto* parameter : core.getParameters())
        {
            const auto name = parameter->getName (100);
            parameter->setValueNotifyingHost (name == "Arp Mode" || name == "MPE" ? 0.0f : 1.0f);
        }
        core.getEngine().applyParameterChanges(); // as a block's start does
    }

    // The engine with every parameter at its maximum, twelve notes held, with the
    // processor's flush-to-zero and denormals-are-zero modes on or off.
    struct MaximumEngine
    {
        KivCore core;
        float sink = 0.0f;

        MaximumEngine()
        {
            everythingAtMaximum (core);
            auto& engine = core.getEngine();
            engine.setSampleRate ((float) rate);
            float l, r;
            engine.process (&l, &r);
            for (int i = 0; i < 12; ++i)
                engine.setNoteOn (1, 48 + 3 * i, 0.8f);
            render (1.0, true);
        }

        double render (double renderSeconds, bool flush)
        {
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (flush);
            auto& engine = core.getEngine();
            const int total = (int) (renderSeconds * rate);
            float l, r;
            const double start = cpuNow();
            for (int i = 0; i < total; ++i)
            {
                engine.process (&l, &r);
                sink += l;
            }
            const double elapsed = seconds (start);
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);
            return renderSeconds / elapsed;
        }
    };

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::ScopedNoDenormals noDenormals;

    const double engineBusy = engineRealTimeFactor (true, 10.0);
    const double engineIdle = engineRealTimeFactor (false, 10.0);
    const double whole = processorRealTimeFactor (10.0);
    const double wholeIdle = processorRealTimeFactor (10.0, false);

    // Flush-to-zero on and off in turn: a denormal slow-down would show as a gap.
    MaximumEngine flushed, unflushed;
    std::vector<double> on, off;
    for (int round = 0; round < 5; ++round)
    {
        on.push_back (flushed.render (1.0, true));
        off.push_back (unflushed.render (1.0, false));
    }

    std::printf ("twelve voices (unison, spread, resonance) at 48 kHz, one core\n");
    std::printf ("  engine real-time factor:    %8.1f x\n", engineBusy);
    std::printf ("  cost per voice:             %8.3f %% of one core\n", 100.0 / engineBusy / 12.0);
    std::printf ("  processor real-time factor: %8.1f x (block %d, effects as wired)\n", whole, blockSize);
    std::printf ("idle instance (no note)\n");
    std::printf ("  engine real-time factor:    %8.1f x\n", engineIdle);
    std::printf ("  processor real-time factor: %8.1f x (effects as wired)\n", wholeIdle);
    std::printf ("every parameter at its maximum, twelve notes: engine real-time factor (median of 5)\n");
    std::printf ("  flush-to-zero on:  %8.1f x\n  flush-to-zero off: %8.1f x (ratio off/on %.2f)\n", median (on), median (off),
                 median (off) / median (on));
    if (flushed.sink + unflushed.sink == 12345.0f)
        std::puts ("");
    return 0;
}
