// While nothing sounds the engine rests through whole spans between note
// events instead of running sample by sample. The output must be the
// sample-by-sample output bit for bit: the same silence, and the same sound
// from the next note on (LFO, drift, chorus sweeps, smoothers kept in step).

#include "EngineBinder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    constexpr double sceneRate = 48000.0;
    constexpr int blockSize = 512;

    using kivtest::EngineBinder;

    void set (EngineBinder& binder, const juce::String& id, float realValue) { binder.set (id, realValue); }

    struct Event
    {
        int sample;
        int note;    // 0: a parameter change instead
        bool on;
    };

    struct Scene
    {
        const char* name;
        std::function<void (EngineBinder&)> patch;
        std::function<void (EngineBinder&)> midway; // applied at the block holding sample `midwaySample`
        int midwaySample;
        std::vector<Event> events;
    };

    struct Result
    {
        std::vector<float> left, right;
        bool restedBeforeNotes = false;
        bool restedBeforeLastNote = false; // the voices' side: the effects' tails may still run
    };

    Result render (const Scene& scene, bool allowRest, int totalSamples)
    {
        std::srand (7); // the voices' and the drift's seeds
        EngineBinder binder;
        binder.prepare ((float) sceneRate);
        binder.engine.setRestAllowed (allowRest);
        scene.patch (binder);

        Result r;
        r.left.resize ((size_t) totalSamples);
        r.right.resize ((size_t) totalSamples);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            juce::MidiBuffer midi;
            for (const auto& e : scene.events)
                if (e.sample >= start && e.sample < start + blockSize)
                    midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) 90)
                                        : juce::MidiMessage::noteOff (1, e.note),
                                   e.sample - start);
            if (scene.midway && scene.midwaySample >= start && scene.midwaySample < start + blockSize)
                scene.midway (binder);
            if (start + blockSize <= scene.events.front().sample)
                r.restedBeforeNotes = binder.engine.canRest();
            const int lastStart = scene.events[scene.events.size() - 2].sample;
            if (start + blockSize <= lastStart && start + 2 * blockSize > lastStart)
                r.restedBeforeLastNote = binder.engine.voicesMayRest();

            buffer.clear();
            binder.processBlock (buffer, midi);
            const int n = std::min (blockSize, totalSamples - start);
            std::memcpy (r.left.data() + start, buffer.getReadPointer (0), sizeof (float) * (size_t) n);
            std::memcpy (r.right.data() + start, buffer.getReadPointer (1), sizeof (float) * (size_t) n);
        }
        return r;
    }

    // Differing samples (bit patterns), and the first of them.
    int differences (const std::vector<float>& a, const std::vector<float>& b, int& first)
    {
        int count = 0;
        first = -1;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            {
                if (count++ == 0)
                    first = (int) i;
            }
        return count;
    }
}

TEST (EngineRest, RestingSpansGiveTheSampleBySampleOutput)
{
    // Settled after the first 2.5 s; notes start and end mid-block; the voices
    // then settle for two seconds, a note wakes one of them while the others
    // settle, and the voices rest again before the last note.
    const std::vector<Event> notes { { 120037, 60, true }, { 120101, 64, true }, { 150003, 60, false },
                                     { 150003, 64, false }, { 170017, 62, true }, { 175005, 62, false },
                                     { 340211, 67, true }, { 355000, 67, false } };
    const int total = 370000;

    const std::vector<Scene> scenes {
        { "default patch", [] (EngineBinder&) {}, nullptr, 0, notes },
        { "chorus I, bass boost, delayed sample-and-hold LFO to pitch and filter",
          [] (EngineBinder& c)
          {
              set (c, "ChorusMode", 1);
              set (c, "HpfCutoff", 0);
              set (c, "LfoWaveform", 1);
              set (c, "LfoDelayTime", 0.4f);
              set (c, "LfoRate", 0.7f);
              set (c, "Dco1Lfo", 0.5f);
              set (c, "VcfLfo", 0.6f);
              set (c, "Env1Release", 0.3f);
          },
          nullptr, 0, notes },
        { "chorus II, high-pass 2, square LFO, volume moving while resting",
          [] (EngineBinder& c)
          {
              set (c, "ChorusMode", 2);
              set (c, "HpfCutoff", 3);
              set (c, "LfoWaveform", 0);
              set (c, "LfoRate", 0.9f);
              set (c, "Dco2Lfo", 0.8f);
              set (c, "AssignModeSelect", 1);
              set (c, "UnisonoSpread", 0.7f);
          },
          [] (EngineBinder& c) { set (c, "Volume", 0.9f); }, 100000, notes },
    };

    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);
        const auto resting = render (scene, true, total);
        const auto reference = render (scene, false, total);
        EXPECT_TRUE (resting.restedBeforeNotes) << "the scene never let the engine rest";
        EXPECT_TRUE (resting.restedBeforeLastNote) << "the voices did not settle before the last note";

        int first = 0;
        EXPECT_EQ (differences (resting.left, reference.left, first), 0) << "first at " << first;
        EXPECT_EQ (differences (resting.right, reference.right, first), 0) << "first at " << first;

        float peak = 0.0f;
        for (float v : reference.left)
            peak = std::max (peak, std::abs (v));
        EXPECT_GT (peak, 0.01f) << "the notes must sound";
    }
}

// Instances seed their voices from the C library's generator as they are
// made: rendering must not draw from it, or a host making an instance while
// another plays would get seeds that depend on the other's timing.
TEST (EngineRest, RenderingDrawsNothingFromTheCLibraryGenerator)
{
    EngineBinder binder;
    binder.prepare ((float) sceneRate);

    std::srand (3);
    const int expected = std::rand();
    std::srand (3);

    // One voice alone (its filter runs apart from the others), then a chord
    // that takes it back, then silence.
    juce::AudioBuffer<float> buffer (2, blockSize);
    const std::vector<std::pair<int, std::vector<int>>> blocks { { 0, { 60 } }, { 40, { 64, 67, 71 } }, { 80, {} } };
    float peak = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        juce::MidiBuffer midi;
        for (const auto& [at, notes] : blocks)
            if (b == at)
            {
                for (int n = 0; n < 128; ++n)
                    if (at > 0)
                        midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);
                for (int n : notes)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), 7);
            }
        buffer.clear();
        binder.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (std::rand(), expected);
}
