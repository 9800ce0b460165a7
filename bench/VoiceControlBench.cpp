// Cost of the voices' control part (idle skip, envelopes, pitch, mixer, filter
// control, amplifier gain) beside the whole engine: twelve sounding voices at
// 48 kHz, best of several rounds. Not a test: figures only.

#include "SynthEngineInternals.h"
#include "processor/KivCore.h"
#include "engine/SynthEngine.h"
#include "engine/VoiceManager.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int rounds = 7;
    constexpr int samplesPerRound = 96000;

    void set (KivCore& core, const juce::String& id, float realValue)
    {
        if (auto* p = core.getParams().getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        core.getEngine().applyParameterChanges(); // as a block's start does
    }

    double cpuNow()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    // A patch that uses every control path: dynamics curves, envelope
    // modulation of pitch, mixer and filter, pressure, LFO, portamento.
    void patch (KivCore& core)
    {
        for (auto [id, value] : { std::pair { "NumberOfVoices", 11.0f }, { "AssignModeSelect", 1.0f },
                                  { "UnisonoSpread", 0.8f }, { "UnisonDetune", 0.8f }, { "VcfResonance", 0.85f },
                                  { "VcfCutoff", 0.6f }, { "VcfEnv", 0.5f }, { "Env1Decay", 0.6f },
                                  { "Env1Sustain", 0.4f }, { "Dco2CrossMod", 2.0f }, { "DcoDynamics", 1.0f },
                                  { "MixerDynamics", 2.0f }, { "VcfDynamics", 3.0f }, { "VcaDynamics", 1.0f },
                                  { "Dco1Env", 0.2f }, { "MixerEnv", 0.4f }, { "VcfKeyFollow", 0.5f },
                                  { "AftertouchSelect", 3.0f }, { "Dco1Lfo", 0.2f }, { "VcfLfo", 0.3f },
                                  { "PortamentoOn", 1.0f }, { "PortamentoTime", 0.3f }, { "VcaEnvMode", 1.0f } })
            set (core, id, value);
    }

    struct Figures
    {
        double control = 1.0e9, lanes = 1.0e9, engine = 1.0e9; // best seconds per round
    };
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::ScopedNoDenormals noDenormals;

    VoiceControlLanes batch; // holds the voices' smoothers once used: outlives the core
    KivCore core;
    patch (core);
    auto& engine = core.getEngine();
    auto& helper = SynthEngineInternals::shared (engine);
    engine.setSampleRate ((float) rate);
    float l = 0.0f, r = 0.0f;
    engine.process (&l, &r);
    // Fewer notes (first argument, 1..12) leave the other voices idle.
    const int notes = argc > 1 ? std::clamp (std::atoi (argv[1]), 1, 12) : 12;
    for (int i = 0; i < notes; ++i)
        engine.setNoteOn (1, 48 + 3 * i, 0.3f + 0.05f * (float) i);
    for (int i = 0; i < (notes < 12 ? 144000 : 4800); ++i) // past the idle voices' settling
        engine.process (&l, &r);

    auto& voices = SynthEngineInternals::voices (engine).voices;
    std::array<SynthVoice*, lanes::voices> laneVoices {};
    for (int v = 0; v < lanes::voices; ++v)
        laneVoices[(size_t) v] = voices[(size_t) v].get();
    Figures best;
    float sink = 0.0f;
    for (int round = 0; round < rounds; ++round)
    {
        // The control part alone, voice by voice (the reference form).
        double start = cpuNow();
        for (int i = 0; i < samplesPerRound; ++i)
        {
            ++helper.sampleCount;
            for (auto& v : voices)
            {
                VoiceControl c;
                if (v->prepare (c))
                    sink += c.gain + c.cutoff;
            }
        }
        best.control = std::min (best.control, cpuNow() - start);

        // The control part alone, twelve voices at once as the lanes call it.
        start = cpuNow();
        for (int i = 0; i < samplesPerRound; ++i)
        {
            ++helper.sampleCount;
            if (SynthVoice::prepareLanes (laneVoices.data(), batch) != 0)
                sink += batch.gain.get (0) + batch.cutoff.get (11);
        }
        best.lanes = std::min (best.lanes, cpuNow() - start);

        start = cpuNow();
        for (int i = 0; i < samplesPerRound; ++i)
        {
            engine.process (&l, &r);
            sink += l;
        }
        best.engine = std::min (best.engine, cpuNow() - start);
    }
    if (sink == 12345.0f)
        std::puts ("");

    const double audio = samplesPerRound / rate;
    std::printf ("%d sounding voices at 48 kHz, best of %d rounds\n", notes, rounds);
    std::printf ("  control part:  %7.1f ns per voice and sample, %5.2f %% of one core (voice by voice)\n",
                 1.0e9 * best.control / samplesPerRound / notes, 100.0 * best.control / audio);
    std::printf ("  control part:  %7.1f ns per voice and sample, %5.2f %% of one core (in lanes)\n",
                 1.0e9 * best.lanes / samplesPerRound / notes, 100.0 * best.lanes / audio);
    std::printf ("  whole engine:  %7.1f x real time (control part alone would be %.0f x)\n", audio / best.engine,
                 audio / best.control);
    return 0;
}
