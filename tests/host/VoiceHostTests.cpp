// The synth's sound seen from a host: pitch at common rates, filter slope,
// voice count, alias floor of a high saw, and stability at parameter extremes.

#include "PluginHost.h"
#include "SignalMeasure.h"

#include <cmath>
#include <numbers>
#include <set>

using namespace kivtest;

namespace
{
    /** Sets a parameter by its real value within [minimum, maximum]. */
    void setReal (juce::AudioPluginInstance& p, const juce::String& name, float value, float minimum, float maximum)
    {
        // Maps the real value linearly onto the parameter's 0..1 scale: a range of 1 within [0, 3]
        // becomes 1/3, and 5 voices within [0, 11] becomes 5/11. A fatal assertion here returns
        // only from this helper, so the calling test goes on.
        auto* parameter = findParameter (p, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost ((value - minimum) / (maximum - minimum));
    }

    std::unique_ptr<juce::AudioPluginInstance> preparedInstance (Format format, double rate)
    {
        // Loads at the given rate with 256-sample blocks, and prepares only an instance that
        // loaded; callers check for null.
        auto plugin = load (format, rate, 256);
        if (plugin != nullptr)
            plugin->prepareToPlay (rate, 256);
        return plugin;
    }

    std::vector<float> renderNotes (juce::AudioPluginInstance& p, std::vector<int> notes, double seconds, double rate)
    {
        const int block = 256;
        // Block count is truncated: 1.5 s at 48000 Hz gives 281 blocks, 71936 samples. The notes
        // go into block 1, one per sample offset 0, 1, 2….
        const auto out = render (p, (int) (seconds * rate / block), block, [&] (int b, juce::MidiBuffer& midi)
        {
            if (b == 1)
                for (size_t i = 0; i < notes.size(); ++i)
                    midi.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), (int) i);
        });
        // Only channel 0 is returned.
        return { out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples() };
    }

    std::vector<float> tail (const std::vector<float>& x, double fraction)
    {
        // Keeps the last fraction: with 71936 samples and 0.6, the copy starts at sample 28774.
        return { x.begin() + (long) ((double) x.size() * (1.0 - fraction)), x.end() };
    }

    /** Power of one frequency (Goertzel over a Hann window). */
    double power (const std::vector<float>& x, double f, double rate)
    {
        // The Goertzel recurrence leaves the squared magnitude at f in s1² + s2² − c·s1·s2, and
        // dividing by n² makes records of different lengths comparable.
        const double w = 2.0 * std::numbers::pi * f / rate, c = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        const size_t n = x.size();
        for (size_t i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) (n - 1));
            const double s0 = x[i] * hann + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return (s1 * s1 + s2 * s2 - c * s1 * s2) / ((double) n * (double) n);
    }

    // The tiny offset keeps silence finite: db (0) is −300.
    double db (double p) { return 10.0 * std::log10 (p + 1e-30); }
}

class VoiceSound : public BothFormats {};

TEST_P (VoiceSound, SustainedPitchAtCommonRatesAndRanges)
{
    struct Case { double rate; float range; double expectedHz; };
    // Note 69 is expected at 220 Hz with range 0 and at 440 Hz with range 1.
    const Case cases[] = { { 44100.0, 0, 220.0 }, { 48000.0, 0, 220.0 }, { 96000.0, 0, 220.0 }, { 48000.0, 1, 440.0 } };

    for (const auto& c : cases)
    {
        auto plugin = preparedInstance (GetParam(), c.rate);
        ASSERT_NE (plugin, nullptr);
        setReal (*plugin, "DCO1 Range", c.range, 0, 3);
        setReal (*plugin, "DCO2 Range", c.range, 0, 3);
        const auto out = renderNotes (*plugin, { 69 }, 1.5, c.rate);
        const double f = frequencyOf (tail (out, 0.6), c.rate);
        // Error in cents must stay within one: 220.127 Hz against 220 Hz is about 1 cent.
        EXPECT_NEAR (1200.0 * std::log2 (f / c.expectedHz), 0.0, 1.0) << c.rate << " Hz, range " << c.range << ": " << f;
    }
}

TEST_P (VoiceSound, NumberOfVoicesLimitsWhatSounds)
{
    const double rate = 48000.0;
    const std::vector<int> notes { 48, 52, 55, 59, 62 };

    struct Case { float voices; std::set<int> sounding; };
    // At 2 the test expects only the last three notes of the chord to sound; at 5, all five.
    const Case cases[] = { { 2, { 55, 59, 62 } }, { 5, { 48, 52, 55, 59, 62 } } };

    for (const auto& c : cases)
    {
        auto plugin = preparedInstance (GetParam(), rate);
        ASSERT_NE (plugin, nullptr);
        setReal (*plugin, "Number of Voices", c.voices, 0, 11);
        const auto out = tail (renderNotes (*plugin, notes, 1.5, rate), 0.5);

        double loudest = 0.0;
        for (int n : notes)
            loudest = std::max (loudest, power (out, 440.0 * std::exp2 ((n - 69 - 12) / 12.0), rate));
        for (int n : notes)
        {
            // Relative to the loudest note: sounding notes within 6 dB, the rest below −30 dB.
            const double level = db (power (out, 440.0 * std::exp2 ((n - 69 - 12) / 12.0), rate)) - db (loudest);
            if (c.sounding.count (n) > 0)
                EXPECT_GT (level, -6.0) << "voices " << c.voices << " note " << n;
            else
                EXPECT_LT (level, -30.0) << "voices " << c.voices << " note " << n;
        }
    }
}

TEST_P (VoiceSound, HighSawAliasFloorIsFarBelowTheFundamental)
{
    const double rate = 48000.0;
    auto plugin = preparedInstance (GetParam(), rate);
    ASSERT_NE (plugin, nullptr);
    setReal (*plugin, "DCO1 Range", 1, 0, 3);
    setReal (*plugin, "DCO2 MIX", 0, 0, 1);
    // Note 96 at range 1 is expected at 440·2^(27/12) ≈ 2093 Hz.
    const auto out = renderNotes (*plugin, { 96 }, 1.5, rate);
    const std::vector<float> x (out.end() - 16384, out.end());
    const double f0 = frequencyOf (x, rate);
    ASSERT_NEAR (f0, 2093.0, 5.0);

    // Strongest component away from every harmonic, relative to the fundamental.
    const double fundamental = power (x, f0, rate);
    double worst = 0.0;
    // Steps of 7 Hz skip anything within 40 Hz of a harmonic: 2100 Hz rounds to k = 1 and lies 7
    // Hz off, so it is skipped, while 1051 Hz also rounds to k = 1 but lies 1042 Hz off and is
    // measured.
    for (double f = 50.0; f < 20000.0; f += 7.0)
    {
        const double k = std::round (f / f0);
        if (std::abs (f - k * f0) < 40.0)
            continue;
        worst = std::max (worst, power (x, f, rate));
    }
    EXPECT_LT (db (worst) - db (fundamental), -60.0);
}

TEST_P (VoiceSound, ParameterExtremesStayFiniteAndNormal)
{
    const double rate = 48000.0;
    for (const float extreme : { 1.0f, 0.0f })
    {
        // A fresh instance for each extreme, so the 0 pass starts from defaults rather than from
        // the 1 pass.
        auto plugin = preparedInstance (GetParam(), rate);
        ASSERT_NE (plugin, nullptr);
        for (auto* parameter : plugin->getParameters())
            parameter->setValueNotifyingHost (extreme);
        // 3 s at 48000 Hz gives 562 blocks: notes across the whole MIDI range start in block 2 and
        // end in block 200, leaving the release tail in the output.
        const auto out = render (*plugin, (int) (3.0 * rate / 256), 256, [] (int b, juce::MidiBuffer& midi)
        {
            if (b == 2)
                for (int n : { 0, 24, 60, 96, 127 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 127), 0);
            if (b == 200)
                for (int n : { 0, 24, 60, 96, 127 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);
        });
        int subnormals = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float v = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v)) << extreme;
                // Every sample is checked in both channels; any subnormal fails the test, not only
                // non-finite ones.
                subnormals += std::fpclassify (v) == FP_SUBNORMAL ? 1 : 0;
            }
        EXPECT_EQ (subnormals, 0) << extreme;
    }
}

KIV_BOTH_FORMATS (VoiceSound);
