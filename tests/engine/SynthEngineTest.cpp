// The engine bound to its parameters as the processor binds it: parameter
// mapping into engine units, the high-pass stage, volume, fade and meters.

#include "EngineBinder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <numbers>

namespace
{
    // Wraps an EngineBinder prepared at 48 kHz. Its set() makes a change reach the ParamHelper
    // fields at once, so a test can read or write those fields right after it. Tests that need
    // another rate call setSampleRate on the engine afterwards.
    struct Processor
    {
        Processor() { binder.prepare (48000.0f); }

        SynthEngine& engine() { return binder.engine; }
        // Gives the shared ParamHelper. Tests read mapped values from it, and some write fields
        // such as hpfCutoff directly, which skips the parameter mapping.
        ParamHelper& helper() { return SynthEngineInternals::shared (binder.engine); }

        void set (const juce::String& id, float realValue)
        {
            binder.set (id, realValue);
            // Without this call the new value waits for the next block, and a field read right
            // after set() would still hold the old value.
            binder.engine.applyParameterChanges(); // as the next block starts
        }

        kivtest::EngineBinder binder;
    };

    // Steady-state gain in dB of the high-pass stage for a sine.
    double stageGainDb (SynthEngine& engine, double frequency, double rate)
    {
        // Two seconds of samples, with only the second half measured, so the filter's start-up
        // transient is left out. At 48000 Hz, n = 96000 and power is summed from sample 48000.
        // Only the left output is measured.
        const int n = (int) rate * 2;
        double inPower = 0.0, outPower = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float x = (float) std::sin (2.0 * std::numbers::pi * frequency * i / rate);
            float l = x, r = x;
            engine.processHighPassStage (l, r);
            if (i >= n / 2)
            {
                inPower += (double) x * x;
                outPower += (double) l * l;
            }
        }
        // This is a power ratio, so it uses 10·log10. Output at half the input power gives about
        // −3.01 dB.
        return 10.0 * std::log10 (outPower / inPower);
    }
}

TEST (SynthEngine, ParameterMappingIntoEngineUnits)
{
    Processor p;
    auto& h = p.helper();

    // The pointer to member lets one loop check different ParamHelper fields. Rows run in order on
    // the same Processor, and each set() overwrites the value the row before it wrote.
    struct Row { const char* id; float value; float ParamHelper::* field; float expected; };
    const Row rows[] = {
        { "Volume", 0.5f, &ParamHelper::volume, 0.5f },
        { "Volume", 1.0f, &ParamHelper::volume, 2.0f },
        { "Tune", 1.0f, &ParamHelper::fineTune, 1.0f },
        { "Tune", 0.0f, &ParamHelper::fineTune, -1.0f },
        { "PortamentoTime", 1.0f, &ParamHelper::portamentoTime, 1.0f },
        { "PortamentoTime", 0.5f, &ParamHelper::portamentoTime, 0.375f },
        { "Dco1Env", 0.0f, &ParamHelper::dco1Env, 0.0f },
        { "Dco1Env", 1.0f / 127.0f, &ParamHelper::dco1Env, 0.12242241f },
        { "Dco1Env", 1.0f, &ParamHelper::dco1Env, 31.3134f },
        { "Dco2Env", 1.0f, &ParamHelper::dco2Env, 31.3134f },
        { "ModWheelVcfLfo", 1.0f, &ParamHelper::modWheelVcfLfo, 0.27f },
        { "Dco2FineTune", -0.5f, &ParamHelper::dco2FineTune, -0.5f },
    };
    for (const auto& row : rows)
    {
        // Worked case: Volume 0.5 maps to 2·0.5² = 0.5, and Volume 1.0 maps to 2·1² = 2.0. This is
        // the same law the later RMS check relies on.
        p.set (row.id, row.value);
        EXPECT_NEAR (h.*row.field, row.expected, 1e-4f) << row.id << " " << row.value;
    }

    // The parameter holds the voice count minus one: 11 gives 12 voices. 0 gives a single voice,
    // and that voice runs in mono mode.
    p.set ("NumberOfVoices", 11);
    EXPECT_EQ (SynthEngineInternals::voices (p.engine()).getVoiceCount(), 12);
    p.set ("NumberOfVoices", 0);
    EXPECT_EQ (SynthEngineInternals::voices (p.engine()).getVoiceCount(), 1);
    EXPECT_TRUE (SynthEngineInternals::voices (p.engine()).isMono());

    // Each pair is a parameter value and the LFO wave index it selects. The mapping is not the
    // identity, for example 2 → 0 and 0 → 4.
    const std::pair<int, int> waves[] = { { 2, 0 }, { 1, 3 }, { 0, 4 } };
    for (auto [value, wave] : waves)
    {
        p.set ("LfoWaveform", (float) value);
        EXPECT_EQ (h.lfo->wave, wave);
    }

    // One arpmode value does three things: it switches the arpeggiator on, sets its mode, and
    // raises the voices' atomic reset request.
    p.set ("arpmode", 3);
    EXPECT_TRUE (h.arpOn);
    EXPECT_EQ (SynthEngineInternals::arpeggiator (p.engine()).arpeggiator.mode, 3);
    EXPECT_TRUE (SynthEngineInternals::voices (p.engine()).resetRequested.load());
}

TEST (SynthEngine, HighPassStageResponse)
{
    Processor p;
    auto& engine = p.engine();
    engine.setSampleRate (48000.0f);

    struct Case { int position; double frequency; double expectedDb; double tolerance; };
    const Case cases[] = {
        { 1, 110.0, -0.02, 0.02 },
        { 2, 110.0, -7.2, 0.1 },
        { 3, 110.0, -16.4, 0.1 },
    };
    for (const auto& c : cases)
    {
        // The position is written straight into the helper, so values outside the parameter's
        // range can be tried as well.
        p.helper().hpfCutoff = c.position;
        EXPECT_NEAR (stageGainDb (engine, c.frequency, 48000.0), c.expectedDb, c.tolerance) << c.position;
    }

    p.helper().hpfCutoff = 0;
    // Position 0 boosts the bass, giving more than +3 dB at 20 Hz. At 5 kHz the gain is a flat
    // ×1.387 in amplitude, which is 20·log10(1.387) ≈ 2.84 dB.
    EXPECT_GT (stageGainDb (engine, 20.0, 48000.0), 3.0);         // bass boost
    EXPECT_NEAR (stageGainDb (engine, 5000.0, 48000.0), 20.0 * std::log10 (1.387), 0.1);

    // Outside the range the stage is skipped.
    p.helper().hpfCutoff = 7;
    // At position 7 the output is the input unchanged, hence the 1e-9 tolerance.
    EXPECT_NEAR (stageGainDb (engine, 110.0, 48000.0), 0.0, 1e-9);
}

TEST (SynthEngine, VolumeLawFadeAndMeters)
{
    Processor p;
    auto& engine = p.engine();
    const float rate = 44100.0f;
    engine.setSampleRate (rate);
    p.set ("Volume", 0.5f);

    // A sounding note, settled for a second (after the resets the initial parameter calls requested).
    float l, r;
    engine.process (&l, &r);
    engine.setNoteOn (1, 60, 1.0f);
    for (int i = 0; i < (int) rate; ++i)
        engine.process (&l, &r);

    // Armed while sounding: exactly 0.1 s of silence, then a linear rise over 0.1 s.
    auto& fade = SynthEngineInternals::fade (engine);
    fade.arm();
    // At 44100 Hz this is 4410 samples of silence, and the rise takes another 4410.
    const int mute = (int) (0.1f * rate);
    int zeros = 0;
    for (int i = 0; i < mute; ++i)
    {
        engine.process (&l, &r);
        zeros += (l == 0.0f && r == 0.0f) ? 1 : 0;
    }
    EXPECT_EQ (zeros, mute);
    // The fade only silences the output; the voices keep running underneath it.
    EXPECT_TRUE (SynthEngineInternals::voices (engine).anyVoiceActive);
    EXPECT_EQ (fade.ramp.value, 0.0f);
    for (int i = 0; i < mute / 2; ++i)
        engine.process (&l, &r);
    // 2205 samples into the 4410-sample rise, the ramp stands at about 0.5.
    EXPECT_NEAR (fade.ramp.value, 0.5f, 0.01f);
    for (int i = 0; i < mute; ++i)
        engine.process (&l, &r);
    // Another 4410 samples carries the ramp past the end of the rise, where it holds at exactly 1.
    EXPECT_EQ (fade.ramp.value, 1.0f);

    // Volume law: output scales as 2·v² (smoothed).
    auto rms = [&] (int n)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            engine.process (&l, &r);
            sum += (double) l * l;
        }
        return std::sqrt (sum / n);
    };
    // This first call is discarded while the volume smoother settles. The same applies after the
    // change to 1.0.
    rms ((int) rate);
    const double atHalf = rms ((int) rate);
    p.set ("Volume", 1.0f);
    rms ((int) rate);
    // Under the 2·v² law the expected ratio is (2·1²)/(2·0.5²) = 4.
    EXPECT_NEAR (rms ((int) rate) / atHalf, 4.0, 0.2);

    // Meters: a full-scale peak decays by (1 − 2/r) per silent sample; values above 1 show as 1.
    engine.setSampleRate (rate);
    engine.releaseAllVoices();
    // The left peak starts at 1.5, which the meter shows as 1. Releasing all voices and the note
    // keeps the output silent, so the meter only decays. After 3 s, (1 − 2/44100)^132300 ≈ e^−6 ≈
    // 0.0025, which is below 0.01.
    SynthEngineInternals::setPeaks (engine, 1.5f, engine.getPeakRight());
    engine.setNoteOff (60);
    for (int i = 0; i < (int) rate * 3; ++i)
        engine.process (&l, &r);
    EXPECT_LT (engine.getPeakLeft(), 0.01f);
    EXPECT_GE (SynthEngineInternals::meterDecay (engine), 1.0f - 2.0f / rate - 1e-7f);
}

// The processor renders the voices sample by sample and finishes the stages
// after them (high-pass stage, fade, chorus, volume, meters) over the spans
// between events. Spans of any length must give process()'s bits, with the
// stages' parameters and notes changing between spans.
TEST (SynthEngine, FinishingInSpansMatchesProcess)
{
    constexpr int meterSetAt = 15000;
    struct Change { int sample; std::function<void (Processor&)> apply; };
    // render() walks these with a single index, so they must stay sorted by sample. The change at
    // sample 0 applies before the first sample is rendered.
    const std::vector<Change> changes {
        { 0, [] (Processor& p) { p.engine().setNoteOn (1, 60, 0.8f); } },
        { 901, [] (Processor& p) { p.set ("ChorusMode", 1); } },
        { 5000, [] (Processor& p) { p.set ("HpfCutoff", 0); p.engine().setNoteOn (1, 67, 0.5f); } },
        { 9001, [] (Processor& p) { p.set ("ChorusMode", 2); p.set ("Volume", 0.9f); } },
        { 13000, [] (Processor& p) { p.set ("HpfCutoff", 3); SynthEngineInternals::fade (p.engine()).arm(); } },
        { meterSetAt, [] (Processor& p) { SynthEngineInternals::setPeaks (p.engine(), 1.5f, 1.0000001f); } }, // from outside
        { 19000, [] (Processor& p) { p.engine().setNoteOff (60); p.engine().setNoteOff (67); p.set ("ChorusMode", 0); } },
        { 22000, [] (Processor& p) { p.set ("ChorusMode", 2); } },
    };
    const int total = 30000;
    // The lengths cover single samples, odd lengths, both sides of 128, and spans longer than the
    // gaps between some changes.
    const int spanLengths[] = { 1, 3, 128, 129, 700 };

    // The meters as they stand after sample i (sample by sample), or after a span that ends before i.
    struct Meters
    {
        // Number of samples finished when the meters were read.
        int after;
        float left, right;
    };
    const auto render = [&] (bool inSpans, int spanLength)
    {
        // Seeding before the Processor is built gives every render the same voice phases and
        // drift.
        std::srand (5); // the voices' and the drift's seeds
        auto p = std::make_unique<Processor>();
        p->engine().setSampleRate (48000.0f);
        std::vector<float> out ((size_t) total * 2);
        std::vector<Meters> meters;
        const auto finish = [&] (int from, int to)
        {
            // The buffer holds left in its first half and right in its second; finish() works in
            // place on the voices' output.
            p->engine().finish (out.data() + from, out.data() + total + from, to - from);
            meters.push_back ({ to, p->engine().getPeakLeft(), p->engine().getPeakRight() });
        };
        size_t next = 0;
        int unfinished = 0;
        for (int i = 0; i < total; ++i)
        {
            const bool changeHere = next < changes.size() && changes[next].sample == i;
            // A span closes before each change is applied, so the change affects only later
            // samples. It also closes when it reaches spanLength. A change at sample 0 closes an
            // empty span.
            if (inSpans && (changeHere || i - unfinished == spanLength))
            {
                finish (unfinished, i);
                unfinished = i;
            }
            if (changeHere)
                changes[next++].apply (*p);
            if (inSpans)
                p->engine().renderVoices (out.data() + i, out.data() + total + i);
            else
            {
                p->engine().process (out.data() + i, out.data() + total + i);
                meters.push_back ({ i + 1, p->engine().getPeakLeft(), p->engine().getPeakRight() });
            }
        }
        if (inSpans)
            finish (unfinished, total);
        return std::pair { out, meters };
    };

    const auto [expected, expectedMeters] = render (false, 0);
    double energy = 0.0;
    for (float x : expected)
        energy += (double) x * x;
    ASSERT_GT (energy, 1.0); // the notes sound

    // The meters follow the output: a new peak, else a decay, kept within 0..1.
    Processor atRate;
    atRate.engine().setSampleRate (48000.0f);
    // The decay is read from a separate Processor at the same rate, so the model below does not
    // disturb the rendering.
    const float decay = SynthEngineInternals::meterDecay (atRate.engine());
    float peaks[2] {};
    for (int i = 0; i < total; ++i)
    {
        // This mirrors the change at meterSetAt, which takes effect before that sample is
        // processed.
        if (i == meterSetAt)
        {
            peaks[0] = 1.5f;
            peaks[1] = 1.0000001f;
        }
        for (int side = 0; side < 2; ++side)
        {
            const float a = std::abs (expected[(size_t) (side * total + i)]);
            float& peak = peaks[side];
            peak = a > peak ? a : peak * decay;
            // Example: the peaks 1.5 and 1.0000001 set from outside both show as 1 after clamping.
            peak = std::clamp (peak, 0.0f, 1.0f);
        }
        ASSERT_EQ (peaks[0], expectedMeters[(size_t) i].left) << "after " << i + 1;
        ASSERT_EQ (peaks[1], expectedMeters[(size_t) i].right) << "after " << i + 1;
    }
    for (int spanLength : spanLengths)
    {
        const auto [actual, meters] = render (true, spanLength);
        // memcmp compares bit patterns, so even a sign of zero that differs counts as a mismatch.
        ASSERT_EQ (std::memcmp (actual.data(), expected.data(), expected.size() * sizeof (float)), 0) << "spans of " << spanLength;
        for (const auto& m : meters)
            if (m.after > 0)
            {
                const auto& want = expectedMeters[(size_t) m.after - 1];
                ASSERT_EQ (std::memcmp (&m.left, &want.left, sizeof (float)), 0) << "spans of " << spanLength << ", after " << m.after;
                ASSERT_EQ (std::memcmp (&m.right, &want.right, sizeof (float)), 0) << "spans of " << spanLength << ", after " << m.after;
            }
    }
}

// The span form of the high-pass stage keeps the filters' states in registers
// and follows the position once per span: the per-sample stage's bits.
TEST (SynthEngine, HighPassStageOverASpanMatchesPerSample)
{
    Processor perSample, spans;
    perSample.engine().setSampleRate (48000.0f);
    spans.engine().setSampleRate (48000.0f);
    // The list includes positions outside the range (7, −1) and returns to earlier positions.
    // Filter state carries across spans, and t keeps the input signal continuous.
    const int positions[] = { 1, 0, 2, 7, 3, 0, -1, 1 };
    const int spanLengths[] = { 1, 64, 257, 5, 1000, 33, 10, 400 };

    const auto bits = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof (b)); return b; };
    int t = 0;
    for (size_t k = 0; k < std::size (positions); ++k)
    {
        perSample.helper().hpfCutoff = spans.helper().hpfCutoff = positions[k];
        std::vector<float> left ((size_t) spanLengths[k]), right ((size_t) spanLengths[k]);
        for (size_t i = 0; i < left.size(); ++i, ++t)
        {
            left[i] = 0.6f * (float) std::sin (0.003 * t) + 0.2f * (float) std::sin (0.3 * t);
            right[i] = 0.5f * (float) std::sin (0.002 * t + 1.0);
        }
        auto expectedLeft = left, expectedRight = right;
        for (size_t i = 0; i < left.size(); ++i)
            perSample.engine().processHighPassStage (expectedLeft[i], expectedRight[i]);
        // Works in place on the span; the result is compared with the per-sample copies.
        spans.engine().highPassStageBlock (left.data(), right.data(), spanLengths[k]);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (bits (left[i]) == bits (expectedLeft[i]) && bits (right[i]) == bits (expectedRight[i]))
                << "position " << positions[k] << " sample " << i;
    }
}
