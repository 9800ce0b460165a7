// The voices run four at a time in vector lanes; the scalar voices are the
// reference. Both must give the same sound, sample for sample.

#include "ControlComparison.h"
#include "EngineBinder.h"
#include "engine/voice/SynthVoice.h"
#include "engine/VoiceManager.h"
#include "engine/voice/DcoLanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
    using Settings = std::vector<std::pair<const char*, float>>;

    // Holds one run's output, one float per channel for each call to engine.process, so that two
    // runs can be compared index by index.
    struct Render
    {
        std::vector<float> left, right;
    };

    // Twelve staggered notes with releases and restarts, so that lanes go idle
    // and come back at different times; the wheel moves throughout.
    Render play (bool useLanes, const Settings& settings, double rate, double laterRate)
    {
        // The reseed comes before the binder and its engine are built, so the scalar run and the
        // lane run draw the same rand() sequence; otherwise their phases and noise would differ
        // and no comparison could pass.
        std::srand (7); // the voices seed their phases and noise from rand()
        kivtest::EngineBinder binder;
        for (const auto& [id, value] : settings)
            binder.set (id, value);
        binder.engine.applyParameterChanges(); // as a block's start does
        auto& engine = binder.engine;
        // useLanes is set on the engine's voice manager, and it is the only thing that differs
        // between the two runs of a case.
        SynthEngineInternals::voices (engine).useLanes = useLanes;
        engine.setSampleRate ((float) rate);

        Render r;
        // total is 1.2 seconds of samples and step is 20 ms; at 48000 that gives 57600 samples and
        // a step of 960, so there are 60 step points, and only k from 0 to 25 triggers anything.
        const int total = (int) (rate * 1.2);
        const int step = (int) (rate * 0.02);
        for (int i = 0; i < total; ++i)
        {
            if (i % step == 0)
            {
                // k 0 to 11 starts notes 40, 45 and so on up to 95, with velocity rising from 0.3
                // to 0.85; k 12 to 19 releases the first eight of them (40 to 75); k 20 to 25
                // starts notes 43, 50, 57, 64, 71 and 78 at 0.9.
                const int k = i / step;
                if (k < 12)
                    engine.setNoteOn (1, 40 + 5 * k, 0.3f + 0.05f * (float) k);
                else if (k < 20)
                    engine.setNoteOff (40 + 5 * (k - 12));
                else if (k < 26)
                    engine.setNoteOn (1, 43 + 7 * (k - 20), 0.9f);
            }
            // The switch happens only when laterRate differs from rate. Event times and total stay
            // in samples at the starting rate and are not recomputed after the switch.
            if (i == total / 2 && laterRate != rate)
                engine.setSampleRate ((float) laterRate); // mid-note: delay rings and resamplers restart
            // The wheel is written straight into the engine's shared state every 64 samples. It
            // follows a slow sine within ±0.3, so the pitch moves mid-note in the same way in both
            // runs.
            if (i % 64 == 0)
                SynthEngineInternals::shared (engine).pitchWheel = 0.3f * std::sin ((float) i * 0.0002f);
            float l = 0.0f, rr = 0.0f;
            engine.process (&l, &rr);
            r.left.push_back (l);
            r.right.push_back (rr);
        }
        return r;
    }

    // A named patch, plus the starting sample rate and the rate switched to at the run's midpoint;
    // equal rates mean no switch.
    struct LanesCase
    {
        const char* name;
        Settings settings;
        double rate, laterRate;
    };
}

TEST (VoiceLanes, SameSoundAsTheScalarVoices)
{
    const std::vector<LanesCase> cases {
        { "unison, spread, sync and cross-mod, resonance",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 1 }, { "UnisonoSpread", 0.8f }, { "UnisonDetune", 0.8f },
            { "VcfResonance", 0.85f }, { "VcfCutoff", 0.6f }, { "VcfEnv", 0.5f }, { "Env1Decay", 0.3f },
            { "Env1Sustain", 0.4f }, { "Env2Release", 0.2f }, { "Dco2CrossMod", 2 } },
          48000.0, 48000.0 },
        { "six-voice unison, pulse and ramp-and-hold, portamento",
          { { "NumberOfVoices", 7 }, { "AssignModeSelect", 5 }, { "UnisonoSpread", 0.5f }, { "Dco1Waveform", 1 },
            { "Dco2Waveform", 2 }, { "Dco2CrossMod", 1 }, { "PortamentoTime", 0.3f }, { "PortamentoOn", 1 },
            { "Env2Release", 0.1f } },
          44100.0, 48000.0 },
        { "poly, noise, boost, LFO on the pitch",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 0 }, { "Dco1Waveform", 0 }, { "Dco2Waveform", 0 },
            { "paramVcfResoBoost", 1 }, { "VcfResonance", 1.0f }, { "Dco1Lfo", 0.7f }, { "Dco2Lfo", 0.4f },
            { "LfoRate", 0.8f }, { "Env2Release", 0.05f } },
          96000.0, 96000.0 },
        { "octave unison, pulse with cross-mod, ramp-and-hold master",
          { { "NumberOfVoices", 4 }, { "AssignModeSelect", 4 }, { "UnisonoSpread", 0.3f }, { "Dco1Waveform", 2 },
            { "Dco2Waveform", 1 }, { "Dco2CrossMod", 3 }, { "Dco1Env", 0.6f }, { "MixerEnv", 0.5f },
            { "Env2Release", 0.1f } },
          48000.0, 88200.0 },
        { "poly, pulse synced to a pulse",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 0 }, { "Dco1Waveform", 1 }, { "Dco2Waveform", 1 },
            { "Dco2CrossMod", 1 }, { "Dco2Tune", 0.7f }, { "Dco2Range", 2 }, { "Env2Release", 0.1f } },
          48000.0, 48000.0 },
    };

    // The oscillator sections on their AVX path where there is one, and without it.
    struct AvxGuard
    {
        // Switching AVX back on when the test exits leaves later tests with it enabled, whatever
        // path this test selected last.
        ~AvxGuard() { DcoLanes::useAvx (true); }
    } const restore;
    // The SSE2 path (false) is always checked. The result of useAvx(true) decides whether the AVX
    // path is also checked.
    std::vector<bool> paths { false };
    if (DcoLanes::useAvx (true))
        paths.push_back (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The scalar reference is rendered once per case and compared with each lane path in turn.
        const Render scalar = play (false, c.settings, c.rate, c.laterRate);
        for (const bool avx : paths)
        {
            SCOPED_TRACE (avx ? "AVX" : "SSE2");
            DcoLanes::useAvx (avx);
            const Render lanes = play (true, c.settings, c.rate, c.laterRate);
            // peak comes from the scalar left channel only, to show the case is audible. worst is
            // the largest absolute difference over both channels. The 1e-5 bound allows small
            // differences, unlike the bit-for-bit tests below.
            double peak = 0.0, worst = 0.0;
            for (size_t i = 0; i < scalar.left.size(); ++i)
            {
                peak = std::max (peak, (double) std::abs (scalar.left[i]));
                worst = std::max ({ worst, (double) std::abs (scalar.left[i] - lanes.left[i]),
                                    (double) std::abs (scalar.right[i] - lanes.right[i]) });
            }
            EXPECT_GT (peak, 0.01); // the case makes sound
            EXPECT_LE (worst, 1.0e-5);
        }
    }
}

// The control part for twelve voices at once against prepare() voice by voice:
// which voices run, and every output of the ones that do, bit for bit.
TEST (VoiceLanes, ControlPartIsPrepareBitForBit)
{
    const std::vector<LanesCase> cases {
        { "pressure on the amplifier, dynamics curves, portamento",
          { { "NumberOfVoices", 11 }, { "AftertouchSelect", 3 }, { "AftertouchIntensity", 0.8f }, { "VcaDynamics", 2 },
            { "DcoDynamics", 1 }, { "MixerDynamics", 3 }, { "VcfDynamics", 2 }, { "PortamentoOn", 1 },
            { "PortamentoTime", 0.3f }, { "Dco1Env", 0.4f }, { "Dco2Env", 0.3f }, { "MixerEnv", 0.5f },
            { "VcfEnv", 0.6f }, { "VcfKeyFollow", 0.7f }, { "VcaEnvMode", 1 }, { "Dco1Lfo", 0.3f },
            { "VcfLfo", 0.4f }, { "Env1Decay", 0.3f }, { "Env1Sustain", 0.4f }, { "Env2Release", 0.1f } },
          48000.0, 48000.0 },
        { "pressure on the filter, boost, inverted envelopes, glide time without portamento",
          { { "NumberOfVoices", 11 }, { "AftertouchSelect", 2 }, { "paramVcfResoBoost", 1 }, { "VcfResonance", 0.9f },
            { "DcoEnvMode", 0 }, { "MixerEnvMode", 1 }, { "VcfEnvMode", 2 }, { "Dco1Env", 0.8f },
            { "MixerEnv", 0.7f }, { "VcfEnv", 0.4f }, { "PortamentoTime", 0.5f }, { "Env1Release", 0.2f } },
          44100.0, 44100.0 },
        { "vibrato by pressure, resonance falling with the cutoff, wheel routings",
          { { "NumberOfVoices", 11 }, { "AftertouchSelect", 1 }, { "VcfResonance", 0.7f }, { "VcfCutoff", 0.2f },
            { "VcfEnv", 0.9f }, { "ModWheelDcoLfo", 0.5f }, { "ModWheelVcfRange", 0.4f }, { "ModWheelVcfLfo", 0.6f },
            { "VcfKeyFollow", 1.0f }, { "Env2Release", 0.05f } },
          96000.0, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceControlLanes batch; // the lanes' voices keep their smoothers in it: declared first, gone last
        VoiceControlLanes elsewhere;
        // Each engine is built right after the same srand(5), so both seed their voices
        // identically; building one binder without its own reseed would make every later
        // comparison fail.
        std::srand (5); // the voices seed their phases and pitch scale from rand()
        kivtest::EngineBinder lanesBinder;
        std::srand (5);
        kivtest::EngineBinder scalarBinder;
        std::array<kivtest::EngineBinder*, 2> binders { &lanesBinder, &scalarBinder };
        // each applies one change to both engines in the same order, so every input the lanes see,
        // the scalar voices see too.
        const auto each = [&binders] (auto&& f)
        {
            for (auto* binder : binders)
                f (binder->engine);
        };
        for (auto* binder : binders)
        {
            for (const auto& [id, value] : c.settings)
                binder->set (id, value);
            binder->engine.applyParameterChanges(); // as a block's start does
        }
        each ([&c] (SynthEngine& e) { e.setSampleRate ((float) c.rate); });

        // The lane engine's first lanes::voices voices are gathered as raw pointers for
        // prepareLanes and check.step. The scalar engine's voices are used through its own
        // container.
        std::array<SynthVoice*, lanes::voices> lanesVoices {};
        for (int l = 0; l < lanes::voices; ++l)
            lanesVoices[(size_t) l] = SynthEngineInternals::voices (lanesBinder.engine).voices[(size_t) l].get();
        auto& scalarVoices = SynthEngineInternals::voices (scalarBinder.engine).voices;

        // One VoiceControl per voice, filled voice by voice so that check.step can compare it with
        // what batch holds.
        VoiceControl single[lanes::voices];
        // 1.5 seconds at 20 ms steps gives 75 steps at each rate used; at 48000 that is 72000
        // samples, a step of 960 and k from 0 to 74, so the changes at k 30 to 62 are all reached.
        const int total = (int) (c.rate * 1.5);
        const int step = (int) (c.rate * 0.02);
        ControlComparison check;
        for (int i = 0; i < total; ++i)
        {
            if (i % step == 0)
            {
                const int k = i / step;
                each ([k] (SynthEngine& e)
                {
                    auto& p = SynthEngineInternals::shared (e);
                    if (k < 12)
                        e.setNoteOn (1, 40 + 5 * k, 0.3f + 0.05f * (float) k);
                    else if (k < 20)
                        e.setNoteOff (40 + 5 * (k - 12));
                    else if (k < 26)
                        e.setNoteOn (1, 43 + 7 * (k - 20), 0.9f);
                    // From k 30 on, shared parameters are changed directly, once each, to check
                    // that the lanes follow changes in glide, level, pressure smoothing, sustain
                    // and boost.
                    if (k == 30)
                        p.portamentoTime = 0.6f; // new glide coefficients
                    if (k == 35)
                        p.vcaLevel = 0.7f;
                    if (k == 40)
                        p.mpeEnabled = ! p.mpeEnabled; // the pressure smoothing time changes
                    if (k == 50)
                        SynthEngineInternals::voices (e).setSustain (true);
                    if (k == 55)
                        p.vcfResoBoost = ! p.vcfResoBoost;
                    // Inputs that the lanes gather only when they move.
                    if (k == 32)
                    {
                        // All four dynamics curves change in one step, so every lane input that
                        // depends on them must be gathered again.
                        p.dcoDynamics = 3;
                        p.mixerDynamics = 1;
                        p.vcfDynamics = 0;
                        p.vcaDynamics = 1;
                    }
                    if (k == 37)
                    {
                        p.dcoEnvMode = 2;
                        p.mixerEnvMode = 0;
                        p.vcfEnvMode = 1;
                        // This flips 1 to 0 and 0 to 1, so the VCA envelope mode differs from the
                        // case's setting whatever that was.
                        p.vcaEnvMode = 1 - p.vcaEnvMode;
                    }
                    if (k == 43)
                        p.vcfResonance = 0.35f;
                    // At k 46 and 62 every tuning record gets new values. cutoff is 0.1 × (k % 7):
                    // 46 % 7 = 4 gives 0.4 and 62 % 7 = 6 gives 0.6, so the two stores differ.
                    // updateDerived runs before store so the stored values carry their derived
                    // fields.
                    if (k == 46 || k == 62)
                        for (auto& record : p.voiceTunings->records)
                        {
                            VoiceTuning::Values v;
                            v.cutoff = 0.1f * (float) (k % 7);
                            v.detune1 = 0.8f;
                            v.attack = 0.3f;
                            v.pan = 0.25f;
                            v.updateDerived();
                            record->store (v);
                        }
                    // Channel pressure changes at every step, following 0.5 + 0.5·sin(0.7k), so it
                    // always lies between 0 and 1. It is applied after the other changes of that
                    // step.
                    SynthEngineInternals::voices (e).setChannelPressureValue (1, 0.5f + 0.5f * std::sin (0.7f * (float) k));
                });
            }
            // The engines are never processed here, so the sample count and the LFO are advanced
            // by hand each sample, identically in both. The wheels are refreshed every 64 samples.
            each ([i] (SynthEngine& e)
            {
                auto& p = SynthEngineInternals::shared (e);
                ++p.sampleCount;
                p.lfo->tick();
                if (i % 64 == 0)
                {
                    p.pitchWheel = 0.3f * std::sin ((float) i * 0.0002f);
                    p.modulationWheel = 0.5f + 0.5f * std::sin ((float) i * 0.00013f);
                }
            });

            // 60 × step + 7 falls between step points, away from any event. The lanes prepare once
            // into elsewhere and the scalar voices into a discarded VoiceControl, so both sides
            // advance one extra sample together before check.step carries on with batch.
            if (i == 60 * step + 7)
            {
                // One sample through another batch: the voices' smoothers move there and back.
                SynthVoice::prepareLanes (lanesVoices.data(), elsewhere);
                VoiceControl ignored;
                for (auto& v : scalarVoices)
                    v->prepare (ignored);
            }
            // check.step compares, for sample i, which voices run and their outputs. It
            // accumulates the counters tested after the loop.
            check.step (i, lanesVoices.data(), scalarVoices, batch, single);
        }
        EXPECT_GT (check.runs, total); // voices ran
        EXPECT_EQ (check.wrongRuns, 0);
        EXPECT_EQ (check.wrongValues, 0) << "first at sample " << check.firstWrong;
    }
}

// A voice that sounds alone in a unison mode runs its sections side by side in
// spare lanes. The sound stays that of the sections one by one, bit for bit,
// across the moves in and out: a second voice joins and the first ends, a note
// restarts on the packed voice, the sample rate changes mid-note.
TEST (VoiceLanes, LoneVoiceSectionsSideBySideBitForBit)
{
    // Each case starts with one sounding voice in a unison assign mode, so that voice's sections
    // can be packed into spare lanes.
    const std::vector<std::pair<const char*, Settings>> cases {
        { "six-voice unison, spread, saw synced and cross-modulated",
          { { "AssignModeSelect", 5 }, { "UnisonoSpread", 0.9f }, { "UnisonDetune", 0.7f }, { "Dco2CrossMod", 2 },
            { "Dco2Tune", 0.8f }, { "Env2Release", 0.05f } } },
        { "six-voice unison without spread, pulse synced to ramp-and-hold",
          { { "AssignModeSelect", 5 }, { "Dco1Waveform", 2 }, { "Dco2Waveform", 1 }, { "Dco2CrossMod", 1 },
            { "PortamentoOn", 1 }, { "PortamentoTime", 0.3f }, { "Env2Release", 0.05f } } },
        { "poly unison with spread, ramp-and-hold cross-modulated",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 1 }, { "UnisonoSpread", 0.6f }, { "Dco2Waveform", 2 },
            { "Dco2CrossMod", 3 }, { "Env2Release", 0.05f } } },
        { "octave unison without spread, noise",
          { { "NumberOfVoices", 11 }, { "AssignModeSelect", 4 }, { "Dco1Waveform", 0 }, { "Dco2Waveform", 0 },
            { "Env2Release", 0.05f } } },
    };

    struct Restore
    {
        // Packing is switched back on when the test exits, so later tests find it enabled whatever
        // the last render set.
        ~Restore() { VoiceLanes::packLoneVoice (true); }
    } const restore;

    // Renders one second and returns the samples interleaved left then right. packedSamples counts
    // the samples after which the voice manager reports a packed voice (packedVoice() >= 0).
    const auto render = [] (const Settings& settings, bool packing, int& packedSamples)
    {
        // Packing is a global switch, set before the engine is built so that the whole render uses
        // one mode.
        VoiceLanes::packLoneVoice (packing);
        std::srand (7); // the voices seed their phases and noise from rand()
        kivtest::EngineBinder binder;
        for (const auto& [id, value] : settings)
            binder.set (id, value);
        binder.engine.applyParameterChanges(); // as a block's start does
        auto& engine = binder.engine;
        double rate = 48000.0;
        engine.setSampleRate ((float) rate);
        std::vector<float> out;
        packedSamples = 0;
        const int total = 48000;
        for (int i = 0; i < total; ++i)
        {
            // The schedule runs twice: note 48 alone, then 55 joins at 150 ms, 48 ends at 300 and
            // 55 ends at 450; a closer cycle follows from 600 to 720 ms. Each boundary moves the
            // lone voice in or out of packing.
            if (const int ms = i / 48; i % 48 == 0) // a millisecond at the first rate
            {
                if (ms == 0 || ms == 600)
                    engine.setNoteOn (1, 48, 0.8f);
                if (ms == 150 || ms == 650)
                    engine.setNoteOn (1, 55, 0.6f);
                if (ms == 300 || ms == 700)
                    engine.setNoteOff (48);
                if (ms == 450 || ms == 720)
                    engine.setNoteOff (55);
                if (ms == 800 || ms == 850)
                    engine.setNoteOn (1, 60, 0.7f); // again while sounding: a restart
                // Once the rate is 44100, the loop keeps counting 48 samples per step, but no
                // event follows after 900, so only the rate of the remaining sound changes.
                if (ms == 900)
                    engine.setSampleRate ((float) (rate = 44100.0));
            }
            if (i % 64 == 0)
                SynthEngineInternals::shared (engine).pitchWheel = 0.3f * std::sin ((float) i * 0.0003f);
            float l = 0.0f, r = 0.0f;
            engine.process (&l, &r);
            out.push_back (l);
            out.push_back (r);
            packedSamples += SynthEngineInternals::voices (engine).lanes->packedVoice() >= 0 ? 1 : 0;
        }
        return out;
    };

    for (const auto& [name, settings] : cases)
    {
        SCOPED_TRACE (name);
        // Without packing no sample may report a packed voice. With packing, more than 10000 of
        // the 48000 samples must have run packed, so the comparison really covers the packed path.
        int packedOff = 0, packedOn = 0;
        const auto exact = render (settings, false, packedOff);
        const auto packed = render (settings, true, packedOn);
        EXPECT_EQ (packedOff, 0);
        EXPECT_GT (packedOn, 10000); // the lone voice ran packed
        ASSERT_EQ (exact.size(), packed.size());
        double peak = 0.0;
        // first is a frame index: the interleaved index i is halved. differing++ == 0 records only
        // the first mismatch while still counting all of them.
        size_t differing = 0, first = exact.size();
        for (size_t i = 0; i < exact.size(); ++i)
        {
            peak = std::max (peak, (double) std::abs (exact[i]));
            // memcmp compares bit patterns, which is stricter than ==: a negative zero against a
            // positive zero, or any NaN, counts as a difference.
            if (std::memcmp (&exact[i], &packed[i], sizeof (float)) != 0 && differing++ == 0)
                first = i / 2;
        }
        EXPECT_GT (peak, 0.01); // the case makes sound
        EXPECT_EQ (differing, 0u) << "first at sample " << first;
    }
}
