// The voices render over a span of samples between events (their filters and
// amplifiers over the span at its end) instead of sample by sample. The
// voices' output must be the sample-by-sample output bit for bit, wherever
// the spans begin and end.

#include "EngineBinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    constexpr int renderedSamples = 6000;

    using kivtest::EngineBinder;

    void set (EngineBinder& binder, const juce::String& id, float realValue) { binder.set (id, realValue); }

    struct SpanEvent
    {
        int sample;
        int note;        // 0: release every voice (a reset of the voices)
        bool on = true;
    };

    struct SpanCase
    {
        const char* name;
        std::function<void (EngineBinder&)> patch;
        std::vector<SpanEvent> events;
        bool lanes = true;
    };

    struct Output
    {
        std::vector<float> left, right;
        int longest = 0; // the longest span the engine rendered in one call
    };

    // spanLengths empty: sample by sample; otherwise the spans' lengths in turn
    // (cut short by events, and by the engine where the voices may rest).
    Output render (const SpanCase& c, const std::vector<int>& spanLengths)
    {
        std::srand (11); // the voices' and the drift's seeds
        EngineBinder binder;
        binder.prepare (48000.0f);
        c.patch (binder);
        auto& engine = binder.engine;
        engine.applyParameterChanges(); // as a block's start does
        SynthEngineInternals::voices (engine).useLanes = c.lanes;

        Output out;
        out.left.resize (renderedSamples);
        out.right.resize (renderedSamples);
        size_t next = 0, k = 0;
        for (int i = 0; i < renderedSamples;)
        {
            for (; next < c.events.size() && c.events[next].sample == i; ++next)
            {
                const auto& e = c.events[next];
                if (e.note == 0)
                    engine.releaseAllVoices();
                else if (e.on)
                    engine.setNoteOn (1, e.note, 0.8f);
                else
                    engine.setNoteOff (e.note);
            }
            const int eventAt = next < c.events.size() ? c.events[next].sample : renderedSamples;
            if (spanLengths.empty())
            {
                engine.renderVoices (&out.left[(size_t) i], &out.right[(size_t) i]);
                ++i;
                continue;
            }
            const int n = std::min (spanLengths[k++ % spanLengths.size()], eventAt - i);
            const int done = engine.renderVoices (&out.left[(size_t) i], &out.right[(size_t) i], n);
            EXPECT_GE (done, 1);
            EXPECT_LE (done, n);
            i += done;
            out.longest = std::max (out.longest, done);
        }
        return out;
    }

    // As after two seconds of silence: the voices that do not play are dormant.
    void afterSilence (EngineBinder& binder)
    {
        for (auto& voice : SynthEngineInternals::voices (binder.engine).voices)
            voice->stayDormant();
    }

    const std::vector<SpanEvent> staggered { { 5, 60 }, { 37, 64 }, { 70, 67 }, { 1001, 72 }, { 1033, 48 }, { 2003, 60, false },
                                         { 2500, 64, false }, { 2531, 67, false }, { 3000, 72, false }, { 3001, 48, false },
                                         { 4100, 55 }, { 5200, 55, false } };
}

TEST (VoiceSpan, SpansGiveTheSampleBySampleOutput)
{
    const std::vector<SpanCase> cases {
        { "notes starting and ending mid-span", [] (EngineBinder&) {}, staggered },
        { "resonance boost at full resonance", [] (EngineBinder& c)
          {
              set (c, "paramVcfResoBoost", 1);
              set (c, "VcfResonance", 1.0f);
              set (c, "VcfEnv", 0.8f);
          },
          staggered },
        { "arpeggiator on, a chord held", [] (EngineBinder& c)
          {
              set (c, "arpmode", 3);
              set (c, "arprate", 0.9f);
          },
          { { 3, 60 }, { 3, 64 }, { 40, 67 }, { 4000, 60, false }, { 4000, 64, false }, { 4000, 67, false } } },
        { "a reset of the voices mid-note", [] (EngineBinder&) {},
          { { 10, 60 }, { 10, 67 }, { 1500, 0 }, { 1530, 62 }, { 3333, 0 }, { 3334, 65 } } },
        { "a lone voice in unison (sections side by side), then others", [] (EngineBinder& c)
          {
              set (c, "AssignModeSelect", 1);
              set (c, "UnisonoSpread", 0.7f);
          },
          staggered },
        { "the LFO on pitch and cutoff, delayed (it runs ahead over a span)", [] (EngineBinder& c)
          {
              set (c, "Dco1Lfo", 0.6f);
              set (c, "VcfLfo", 0.7f);
              set (c, "LfoRate", 0.8f);
              set (c, "LfoDelayTime", 0.3f);
          },
          staggered },
        { "one note alone (it coasts over spans), then released", afterSilence, { { 5, 60 }, { 5000, 60, false } } },
        { "the scalar voices (lanes off)", [] (EngineBinder&) {}, { { 5, 60 }, { 37, 64 }, { 2000, 60, false }, { 2100, 64, false } },
          false },
    };
    const std::vector<std::vector<int>> spanPatterns { { 1 }, { 31, 32, 33 }, { 64, 200, 7, 1, 2, 97 }, { 512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Output want = render (c, {});
        double energy = 0.0;
        for (float x : want.left)
            energy += (double) x * x;
        EXPECT_GT (energy, 1.0e-3); // the case makes sound
        for (const auto& pattern : spanPatterns)
        {
            SCOPED_TRACE (testing::Message() << "first span " << pattern.front());
            const Output got = render (c, pattern);
            if (pattern.front() > 1)
            {
                EXPECT_GE (got.longest, 31); // spans do run long
            }
            int first = -1;
            for (int i = 0; i < renderedSamples && first < 0; ++i)
                if (std::memcmp (&want.left[(size_t) i], &got.left[(size_t) i], sizeof (float)) != 0
                    || std::memcmp (&want.right[(size_t) i], &got.right[(size_t) i], sizeof (float)) != 0)
                    first = i;
            EXPECT_EQ (first, -1) << "first difference at sample " << first;
        }
    }
}
