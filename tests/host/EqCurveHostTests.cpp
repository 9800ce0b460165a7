// The EQ graph draws each band's response with display copies of the EQ's
// own band filters. Here the built module renders a note with a set of bands
// from a preset, once with "eqOn" off and once on; the ratio of the two
// spectra is the EQ's real response, and it must match the graph's summed
// curve for the same bands within a fraction of a dB.

#include "PluginHost.h"

#include "engine/EqFilterAdvanced.h"
#include "ui/eq/EqResponseCurves.h"

#include <complex>

using namespace kivtest;

namespace
{
    struct Band { int type; float hz; float gain; float q; int slope; int mode; };

    // Every shape the output EQ builds: plain cascades, a flat-top bell (a
    // bell with a slope), a steep high pass and a band on the left only.
    const Band testBands[] = {
        { EqSetting::Bell, 1000.0f, 9.0f, 1.0f, 0, 0 },
        { EqSetting::LowShelf, 150.0f, -6.0f, 0.7071f, 0, 0 },
        { EqSetting::HighPass, 60.0f, 0.0f, 0.7071f, 1, 0 },
        { EqSetting::HighShelf, 4000.0f, 4.0f, 0.7071f, 0, 0 },
        { EqSetting::Bell, 2500.0f, -8.0f, 1.5f, 2, 0 },
        { EqSetting::Bell, 330.0f, 7.0f, 2.0f, 0, 1 },
    };

    juce::String bandsXml()
    {
        juce::String xml;
        for (const auto& b : testBands)
            xml << "<eq type=\"" << b.type << "\" frequency=\"" << b.hz << "\" gain=\"" << b.gain << "\" q=\"" << b.q
                << "\" dboctave=\"" << b.slope << "\" mode=\"" << b.mode << "\" on=\"1\" enabled=\"1\"/>";
        return xml;
    }

    void installCurvePreset (bool eqOn)
    {
        const auto file = presetFolder().getChildFile ("default.kivq5r");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (juce::String ("<kiv curprogram=\"0\" version=\"9\"><programs><program eqOn=\"")
                              + (eqOn ? "1" : "0") + "\" delayOn=\"0\" reverbOn=\"0\">"
                              "<parametriceq>" + bandsXml() + "</parametriceq></program></programs></kiv>");
    }

    constexpr double curveRate = 48000.0;
    constexpr int block = 480;
    constexpr int fftLength = 1 << 15;

    /** A low note held; the steady stretch after the attack. */
    juce::AudioBuffer<float> renderLowNote (Format format, bool eqOn)
    {
        installCurvePreset (eqOn);
        auto plugin = load (format, curveRate, block);
        if (plugin == nullptr)
            return {};
        plugin->prepareToPlay (curveRate, block);
        const int blocks = (int) (curveRate * 0.5) / block + fftLength / block + 1;
        auto out = render (*plugin, blocks, block, [] (int b, juce::MidiBuffer& midi)
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
        });
        plugin->releaseResources();

        juce::AudioBuffer<float> steady (2, fftLength);
        for (int ch = 0; ch < 2; ++ch)
            steady.copyFrom (ch, 0, out, ch, out.getNumSamples() - fftLength, fftLength);
        return steady;
    }

    /** Hann-windowed power spectrum of one channel (bins 0 to fftLength / 2). */
    std::vector<double> powerSpectrum (const juce::AudioBuffer<float>& audio, int channel)
    {
        std::vector<std::complex<double>> x ((size_t) fftLength);
        const auto* samples = audio.getReadPointer (channel);
        for (int i = 0; i < fftLength; ++i)
            x[(size_t) i] = samples[i] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / fftLength));

        // In-place radix-2 transform.
        for (size_t i = 1, j = 0; i < x.size(); ++i)
        {
            size_t bit = x.size() >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[i], x[j]);
        }
        for (size_t length = 2; length <= x.size(); length <<= 1)
        {
            const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi / (double) length);
            for (size_t start = 0; start < x.size(); start += length)
            {
                std::complex<double> w (1.0, 0.0);
                for (size_t k = 0; k < length / 2; ++k)
                {
                    const auto even = x[start + k], odd = x[start + k + length / 2] * w;
                    x[start + k] = even + odd;
                    x[start + k + length / 2] = even - odd;
                    w *= step;
                }
            }
        }

        std::vector<double> power ((size_t) fftLength / 2 + 1);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = std::norm (x[k]);
        return power;
    }

    constexpr double binWidth = curveRate / fftLength;

    /** The strongest bin within half a harmonic spacing (of the 110 Hz note) of hz. */
    size_t peakBinNear (const std::vector<double>& power, double hz)
    {
        const auto from = (size_t) ((hz - 50.0) / binWidth), to = (size_t) ((hz + 50.0) / binWidth);
        size_t best = from;
        for (size_t k = from; k <= to; ++k)
            if (power[k] > power[best])
                best = k;
        return best;
    }

    /** Energy of the harmonic around a bin (+-40 Hz): robust against the two
        renders' partials not sitting on exactly the same frequency (the
        oscillators drift apart). */
    double energyAround (const std::vector<double>& power, size_t bin)
    {
        double sum = 0.0;
        for (size_t k = bin - 27; k <= bin + 27; ++k)
            sum += power[k];
        return sum;
    }

    class EqCurveHost : public BothFormats
    {
    protected:
        void TearDown() override { emptyPresetFolder(); }
    };
}

TEST_P (EqCurveHost, DrawnSumCurveIsTheMeasuredResponseOfTheModule)
{
    const auto dry = renderLowNote (GetParam(), false);
    const auto wet = renderLowNote (GetParam(), true);
    ASSERT_EQ (dry.getNumSamples(), fftLength);
    ASSERT_EQ (wet.getNumSamples(), fftLength);
    ASSERT_GT (dry.getMagnitude (0, 0, fftLength), 1.0e-3f);

    // The graph's curves for the same band records.
    juce::Array<EqSetting> bands;
    for (const auto& b : testBands)
    {
        EqSetting band;
        band.reset();
        band.setType ((EqSetting::Type) b.type);
        band.setQ (b.q);
        band.setGain (b.gain);
        band.setFrequency (b.hz);
        band.setDbOctave (b.slope);
        band.setMode (b.mode);
        band.setOn (true);
        band.setEnabled (true);
        bands.add (band);
    }
    EqResponseCurves<EqFilterAdvanced> curves (bands);
    for (int i = 0; i < curves.size(); ++i)
        curves.refreshBand (i);

    double worst = 0.0;
    for (int channel : { 0, 1 })
    {
        const auto dryPower = powerSpectrum (dry, channel), wetPower = powerSpectrum (wet, channel);
        for (double target : { 110.0, 220.0, 330.0, 660.0, 990.0, 1540.0, 1980.0, 2530.0, 3300.0 })
        {
            const auto bin = peakBinNear (dryPower, target);
            const float hz = (float) ((double) bin * binWidth);
            const double measured = 10.0 * std::log10 (energyAround (wetPower, bin) / energyAround (dryPower, bin));
            // Left: the stereo bands and the left-only band; right: the stereo bands.
            const double drawn = curves.summedMagnitude (0, hz) + (channel == 0 ? curves.summedMagnitude (1, hz) : 0.0f);
            // Typically within 0.05 dB; the rest is the two renders' own
            // difference in their weaker upper partials.
            EXPECT_NEAR (measured, drawn, 0.3) << hz << " Hz, channel " << channel;
            worst = std::max (worst, std::abs (measured - drawn));
        }
    }
    std::cout << "largest difference between drawn and measured response: " << worst << " dB\n";
}

KIV_BOTH_FORMATS (EqCurveHost);
