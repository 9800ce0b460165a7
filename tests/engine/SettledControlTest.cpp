// The voices' control part skips the computation of a voice whose state stood
// still while its inputs stay as they were. The skipped samples must give what
// prepare() computes, bit for bit, across every kind of input that can move.

#include "ControlComparison.h"
#include "EngineBinder.h"
#include "engine/shared/MpeNoteState.h"
#include "engine/LfoHandler.h"
#include "engine/voice/SynthVoice.h"
#include "engine/VoiceManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace
{
    struct SettledCase
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        double rate;
        // Applied to each engine at every millisecond (the argument).
        std::function<void (SynthEngine&, int)> events;
        double skippedShare; // at least this share of the voices' runs skipped
    };

    void setVoiceTunings (SynthEngine& e, float cutoff)
    {
        for (auto& record : SynthEngineInternals::shared (e).voiceTunings->records)
        {
            VoiceTuning::Values v;
            v.cutoff = cutoff;
            v.detune2 = 0.3f;
            v.pan = 0.7f;
            v.updateDerived();
            record->store (v);
        }
    }
}

TEST (SettledControl, SkippedVoicesGivePrepareBitForBit)
{
    const std::vector<SettledCase> cases {
        { "one held note: wheels, the LFO's depth, pressure on the filter, MTS-free retune, release",
          {}, 48000.0,
          [] (SynthEngine& e, int ms)
          {
              auto& p = SynthEngineInternals::shared (e);
              if (ms == 0)
                  e.setNoteOn (1, 57, 0.8f);
              if (ms == 500)
                  p.pitchWheel = 0.2f;
              if (ms == 650)
                  p.dco1Lfo = 0.3f; // the LFO now moves the pitch at every sample
              if (ms == 800)
                  p.dco1Lfo = 0.0f;
              if (ms == 900)
              {
                  p.aftertouchSelect = 2;
                  SynthEngineInternals::voices (e).setChannelPressureValue (1, 0.4f);
              }
              if (ms == 1000)
                  SynthEngineInternals::voices (e).setChannelPressureValue (1, 0.6f);
              if (ms == 1100)
                  p.octave = 1.0f;
              if (ms == 1200)
                  e.setNoteOff (57);
          },
          0.2 },
        { "twelve held notes, envelopes on pitch, mixer and filter: calibration, level, a restart, the wheel's LFO",
          { { "NumberOfVoices", 11 }, { "VcfEnv", 0.5f }, { "Env1Decay", 0.3f }, { "Env1Sustain", 0.4f },
            { "MixerEnv", 0.3f }, { "Dco1Env", 0.2f }, { "DcoDynamics", 1 }, { "VcfDynamics", 2 },
            { "ModWheelVcfLfo", 0.6f }, { "Env2Release", 0.1f } },
          44100.0,
          [] (SynthEngine& e, int ms)
          {
              auto& p = SynthEngineInternals::shared (e);
              if (ms % 20 == 0 && ms < 240)
                  e.setNoteOn (1, 40 + 3 * (ms / 20), 0.3f + 0.05f * (float) (ms / 20));
              if (ms == 700)
                  setVoiceTunings (e, 0.3f);
              if (ms == 800)
                  p.vcaLevel = 0.7f;
              if (ms == 900)
                  e.setNoteOn (1, 46, 0.9f); // again while sounding
              if (ms == 1000)
                  p.modulationWheel = 0.5f; // the LFO reaches the filter
              if (ms == 1100)
                  p.modulationWheel = 0.0f;
              if (ms >= 1200 && ms < 1260 && ms % 10 == 0)
                  e.setNoteOff (40 + 3 * ((ms - 1200) / 10));
          },
          0.2 },
        { "three voices in one group: portamento, pressure on the amplifier, dynamics, sustain pedal",
          { { "NumberOfVoices", 11 }, { "PortamentoOn", 1 }, { "PortamentoTime", 0.2f }, { "AftertouchSelect", 3 },
            { "AftertouchIntensity", 0.7f }, { "VcaDynamics", 2 }, { "MixerDynamics", 3 }, { "VcfKeyFollow", 0.6f },
            { "Env2Release", 0.05f } },
          96000.0,
          [] (SynthEngine& e, int ms)
          {
              auto& p = SynthEngineInternals::shared (e);
              if (ms == 0 || ms == 10 || ms == 20)
                  e.setNoteOn (1, 50 + 4 * (ms / 10), 0.7f);
              if (ms == 600)
                  SynthEngineInternals::voices (e).setChannelPressureValue (1, 0.5f);
              if (ms == 750)
                  p.vcfResoBoost = true;
              if (ms == 850)
                  p.mpeEnabled = true; // the pressure smoothing time changes
              if (ms == 950)
                  SynthEngineInternals::voices (e).setSustain (true);
              if (ms == 1000)
                  for (int k = 0; k < 3; ++k)
                      e.setNoteOff (50 + 4 * k);
              if (ms == 1150)
                  SynthEngineInternals::voices (e).setSustain (false);
          },
          0.2 },
        { "coasting voices: the note expression moving, the voices' own steps between samples, a tuning record, the hold pedal",
          { { "NumberOfVoices", 11 }, { "VcfEnv", 0.4f }, { "Env1Decay", 0.3f }, { "Env1Sustain", 0.5f },
            { "Dco1Env", 0.1f }, { "Env2Release", 0.1f }, { "AftertouchSelect", 2 } },
          48000.0,
          [] (SynthEngine& e, int ms)
          {
              auto& voices = SynthEngineInternals::voices (e).voices;
              const auto noteOf = [&voices] (int key) -> MpeNoteState&
              {
                  for (auto& v : voices)
                      if (v->gate && v->key == key)
                          return *v->mpeNote;
                  return *voices[0]->mpeNote;
              };
              if (ms == 0)
                  for (int k : { 48, 52, 55, 60 }) // four voices: one group computed side by side
                      e.setNoteOn (1, k, 0.6f);
              if (ms == 10)
                  e.setNoteOn (1, 64, 0.9f); // a fifth voice, alone in its group
              if (ms == 500)
                  noteOf (48).masterBend = 0.25f;
              if (ms == 550)
                  noteOf (64).noteBendTarget = 0.5f; // the note's bend glides for a while
              if (ms == 650)
              {
                  noteOf (52).timbreTarget = 0.3f;
                  noteOf (55).pressureTarget = 0.6f;
              }
              if (ms == 680)
                  SynthEngineInternals::voices (e).setChannelPressureValue (1, 0.3f);
              if (ms >= 700 && ms < 703)
                  for (auto& v : voices) // a step of each voice's own between two samples
                  {
                      VoiceControl ignored;
                      v->prepare (ignored);
                  }
              if (ms == 800)
                  setVoiceTunings (e, 0.2f);
              if (ms == 900)
                  SynthEngineInternals::voices (e).setSustain (true);
              if (ms == 950)
                  for (int k : { 48, 52, 55, 60, 64 })
                      e.setNoteOff (k);
              if (ms == 1100)
                  SynthEngineInternals::voices (e).setSustain (false);
          },
          0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceControlLanes batch; // holds the lanes' voices' smoothers: declared first, gone last
        std::srand (5); // the voices seed their phases and pitch scale from rand()
        kivtest::EngineBinder lanesBinder;
        std::srand (5);
        kivtest::EngineBinder scalarBinder;
        std::array<SynthEngine*, 2> engines { &lanesBinder.engine, &scalarBinder.engine };
        for (auto* binder : { &lanesBinder, &scalarBinder })
        {
            for (const auto& [id, value] : c.settings)
                binder->set (id, value);
            binder->engine.applyParameterChanges(); // as a block's start does
        }
        for (auto* e : engines)
            e->setSampleRate ((float) c.rate);

        std::array<SynthVoice*, lanes::voices> lanesVoices {};
        for (int l = 0; l < lanes::voices; ++l)
            lanesVoices[(size_t) l] = SynthEngineInternals::voices (lanesBinder.engine).voices[(size_t) l].get();
        auto& scalarVoices = SynthEngineInternals::voices (scalarBinder.engine).voices;

        VoiceControl single[lanes::voices];
        const int perMs = (int) (c.rate / 1000.0);
        const int total = 1400 * perMs;
        ControlComparison check;
        int coasting = 0; // samples with voices whose steps were left out
        for (int i = 0; i < total; ++i)
        {
            for (auto* e : engines)
            {
                if (i % perMs == 0)
                    c.events (*e, i / perMs);
                ++SynthEngineInternals::shared (*e).sampleCount;
                SynthEngineInternals::shared (*e).lfo->tick();
            }

            check.step (i, lanesVoices.data(), scalarVoices, batch, single);
            coasting += batch.coasting != 0 ? 1 : 0;
        }
        EXPECT_GT (check.runs, total); // voices ran
        EXPECT_GT (coasting, total / 10); // and coasted
        EXPECT_EQ (check.wrongRuns, 0);
        EXPECT_EQ (check.wrongValues, 0) << "first at sample " << check.firstWrong;
        // The held stretches were skipped (else this compares nothing new).
        EXPECT_GE ((double) batch.skipped, c.skippedShare * check.runs) << batch.skipped << " of " << check.runs;
    }
}

// The control part compares the mirrors' bytes as they lie, padding included:
// a fresh ParamHelper's bytes must not depend on the memory it was built in
// (with garbage in its padding, a voice could be taken as moved or not by chance).
TEST (SettledControl, FreshMirrorBytesDoNotDependOnTheMemoryBelow)
{
    const auto mirrorsBuiltOn = [] (unsigned char fill)
    {
        alignas (ParamHelper) static unsigned char storage[sizeof (ParamHelper)];
        std::memset (storage, fill, sizeof (storage));
        auto* p = new (storage) ParamHelper();
        std::vector<unsigned char> bytes (sizeof (ParamMirrors));
        std::memcpy (bytes.data(), static_cast<const ParamMirrors*> (p), bytes.size());
        p->~ParamHelper();
        return bytes;
    };
    EXPECT_EQ (mirrorsBuiltOn (0xAA), mirrorsBuiltOn (0x55));
    EXPECT_EQ ((int) sizeof (ParamMirrors), VoiceControlLanes::paramsCapacity);
}
